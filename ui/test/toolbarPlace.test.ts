import { afterEach, describe, expect, it } from "vitest";

import { measureToolbarPlace, toolbarPlace } from "../src/blocks/toolbarPlace";

describe("toolbarPlace", () => {
  it.each([
    ["room above", { above: 60, below: 0, needed: 40 }, "above"],
    ["just room above", { above: 40, below: 300, needed: 40 }, "above"],
    ["the list's first block: room below only", { above: 18, below: 300, needed: 40 }, "below"],
    ["scrolled past the list's top", { above: -50, below: 120, needed: 40 }, "below"],
    ["room at neither end", { above: 18, below: 10, needed: 40 }, "inside"],
    ["passing both ends", { above: -200, below: -80, needed: 40 }, "inside"],
  ])("%s", (_name, room, place) => expect(toolbarPlace(room)).toBe(place));
});

describe("measureToolbarPlace", () => {
  afterEach(() => document.body.replaceChildren());

  // A list 400 px high in its own units at the top of the screen, shown at `zoom`, holding a block
  // whose top and bottom lie `top` and `bottom` list units below the list's top.
  function toolbarIn(zoom: number, top: number, bottom: number) {
    const list = document.createElement("div");
    list.className = "messages";
    const block = document.createElement("div");
    block.className = "block";
    const toolbar = document.createElement("div");
    block.append(toolbar);
    list.append(block);
    document.body.append(list);
    const sizes = (element: HTMLElement, values: Record<string, number>) => {
      for (const [name, value] of Object.entries(values)) Object.defineProperty(element, name, { value });
    };
    sizes(list, { offsetHeight: 400, clientHeight: 400, clientTop: 0 });
    sizes(toolbar, { offsetHeight: 34 });
    const rect = (from: number, to: number) => () => new DOMRect(0, 50 + from * zoom, 300 * zoom, (to - from) * zoom);
    list.getBoundingClientRect = rect(0, 400);
    block.getBoundingClientRect = rect(top, bottom);
    return toolbar;
  }

  it.each([
    ["a block in the middle", 1, 100, 140, "above"],
    ["the first block, 18 px down", 1, 18, 60, "below"],
    // On screen the room above is 30 px, less than the toolbar; in the list's units it is 60.
    ["a block zoomed out to a half", 0.5, 60, 100, "above"],
    ["a block zoomed in", 2, 30, 100, "below"],
    ["a block taller than the list, its top scrolled away", 1, -120, 390, "inside"],
  ])("%s", (_name, zoom, top, bottom, expected) => {
    expect(measureToolbarPlace(toolbarIn(zoom, top, bottom))).toEqual(expected);
  });
});
