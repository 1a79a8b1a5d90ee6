import { describe, expect, it } from "vitest";

import { shiftIntoSpan } from "../../src/canvas/keyboardReveal";

describe("shiftIntoSpan", () => {
  const visible = { start: 0, end: 1000 };
  it.each([
    ["a span wholly inside stays, even close to the edge", { start: 4, end: 100 }, 0],
    ["a span touching both edges exactly stays", { start: 0, end: 1000 }, 0],
    ["a span past the start comes in to the margin", { start: -50, end: 50 }, 66],
    ["a span past the end comes back to the margin", { start: 950, end: 1040 }, -56],
    ["a span wholly past the end comes in", { start: 1200, end: 1300 }, -316],
    ["a span longer than the visible room shows its start", { start: 300, end: 1400 }, -284],
  ])("%s", (_name, span, shift) => {
    expect(shiftIntoSpan(span, visible, 16)).toBe(shift);
  });
});
