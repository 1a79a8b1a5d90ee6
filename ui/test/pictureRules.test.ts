// The picture's document, its size reports and the messages the page accepts from it.
import { describe, expect, it } from "vitest";

import { HEAD_PART, pictureAddress, pictureDocument } from "../src/markdown/pictureDocument";
import { asPictureMessage } from "../src/markdown/pictureMessage";
import { fit, initialSizing, onBoxWidth, onSizeReport, settleHeight, type Sizing } from "../src/markdown/pictureSizing";

const H = "@HEAD@";
const shown = (doc: string) => doc.replace(HEAD_PART, H);

describe("pictureDocument", () => {
  it.each([
    ["<p>hi</p>", `<!doctype html><html><head>${H}</head><body><p>hi</p></body></html>`],
    ["  <!-- c --> <div>x</div>", `<!doctype html><html><head>${H}</head><body>  <!-- c --> <div>x</div></body></html>`],
    [
      "<!-- note --><!DOCTYPE html>\n<html lang=\"en\" class='x'>\n <!-- c -->\n<head><title>t</title></head><body>b</body></html>",
      `<!-- note --><!DOCTYPE html>\n<html lang="en" class='x'>\n <!-- c -->\n<head>${H}<title>t</title></head><body>b</body></html>`,
    ],
    ["<html><body>b</body></html>", `<html><head>${H}</head><body>b</body></html>`],
    ["<!doctype html><body>b</body>", `<!doctype html><head>${H}</head><body>b</body>`],
    ["<HTML>\n<HEAD data-x=\">\">x</HEAD></HTML>", `<HTML>\n<HEAD data-x=">">${H}x</HEAD></HTML>`],
    ["<htmlx>b", `<!doctype html><html><head>${H}</head><body><htmlx>b</body></html>`],
    [`<html data-x="${"y".repeat(2000)}"><head>`, `<head>${H}</head><html data-x="${"y".repeat(2000)}"><head>`],
  ])("wraps %j", (source, expected) => expect(shown(pictureDocument("html", source))).toBe(expected));

  it("puts an svg at the top left of a body without margin", () => {
    expect(shown(pictureDocument("svg", "<svg/>"))).toBe(
      `<!doctype html><html><head>${H}<style>body{margin:0}</style></head><body><svg/></body></html>`,
    );
  });

  it("inserts its part exactly once and before any content, whatever the source", () => {
    const pieces = ["<!doctype html>", "<html>", "<html a='>'>", "<head>", "<head b=\">\">", "<!-- c -->", " ", "\n",
      "<body>", "text", "<div>", "<", ">", "'", '"', "<!--", "-->", "<HEAD>", "<Html\t>"];
    let seed = 7;
    const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
    for (let round = 0; round < 500; round += 1) {
      const source = Array.from({ length: Math.floor(random() * 8) }, () => pieces[Math.floor(random() * pieces.length)]).join("");
      const doc = pictureDocument("html", source);
      expect(doc.split(HEAD_PART).length - 1, source).toBe(1);
      const before = doc.slice(0, doc.indexOf(HEAD_PART)).replace(/<!--[\s\S]*?(-->|$)/g, "");
      expect(before.includes("text") || before.toLowerCase().includes("<body") || before.includes("<div"), source).toBe(false);
    }
  });

  it("travels to the frame as base64url of its UTF-8 bytes", () => {
    const address = pictureAddress("svg", "<svg>é😀</svg>");
    expect(address.startsWith("ramifex-picture://picture/")).toBe(true);
    const encoded = address.slice("ramifex-picture://picture/".length);
    expect(encoded).toMatch(/^[A-Za-z0-9_-]*$/);
    const bytes = Uint8Array.from(atob(encoded.replace(/-/g, "+").replace(/_/g, "/")), (c) => c.charCodeAt(0));
    expect(new TextDecoder().decode(bytes)).toBe(pictureDocument("svg", "<svg>é😀</svg>"));
  });
});

describe("sizing", () => {
  const report = (state: Sizing, w: number, h: number, vw: number) => onSizeReport(state, { w, h, vw });

  it.each([
    [[100, 120, 140, 160], 140, true],
    [[100, 120, 140, 160, 180], 140, true],
    [[100, 120, 140, 160, 90], 90, false],
    [[100, 120, 140, 150], 150, false],
    [[5000], 3000, false],
    [[100, 100, 100, 100], 100, false],
  ])("heights %j settle at %i (frozen: %s)", (heights, h, frozen) => {
    let state = { history: [] as number[], frozen: false };
    let settled = settleHeight(state, heights[0]);
    for (const height of heights) {
      settled = settleHeight(state, height);
      state = settled;
    }
    expect({ h: settled.h, frozen: settled.frozen }).toEqual({ h, frozen });
  });

  it("cuts content taller than the limit", () => {
    const state = report(onBoxWidth(initialSizing(undefined), 600), 600, 5000, 600)!;
    expect(state).toMatchObject({ h: 3000, cut: true, reported: true });
  });

  it("lays wide content out at its width and draws it smaller", () => {
    expect(fit(1200, 600)).toEqual({ frameW: 1200, scale: 0.5 });
    expect(fit(300, 600)).toEqual({ frameW: 600, scale: 1 });
    expect(fit(Number.NaN, 600)).toEqual({ frameW: 600, scale: 1 });
    const state = report(onBoxWidth(initialSizing(undefined), 600), 1200, 400, 600)!;
    expect(state).toMatchObject({ frameW: 1200, scale: 0.5, widenings: 1 });
    // A report measured at the old width is dropped; one at the new width is taken.
    expect(report(state, 1200, 400, 600)).toBeNull();
    expect(report(state, 1200, 400, 1200)).toMatchObject({ frameW: 1200, scale: 0.5, widenings: 1 });
  });

  it("widens at most twice per box width for content that grows with the frame", () => {
    let state = onBoxWidth(initialSizing(undefined), 600);
    state = report(state, 700, 100, 600)!;
    state = report(state, 800, 100, 700)!;
    expect(state).toMatchObject({ frameW: 800, widenings: 2 });
    state = report(state, 900, 100, 800)!;
    expect(state).toMatchObject({ frameW: 800, widenings: 2 });
    // A new box width starts counting again and fits the last overflow.
    state = onBoxWidth(state, 500);
    expect(state).toMatchObject({ frameW: 800, scale: 500 / 800, widenings: 0 });
  });

  it("reports before the box is measured keep the frame at its box's width", () => {
    expect(report(initialSizing(250), 900, 300, 900)).toMatchObject({ frameW: null, scale: 1, h: 300, widenings: 0 });
    expect(initialSizing(250).h).toBe(250);
    expect(initialSizing(undefined).h).toBe(600);
  });
});

describe("asPictureMessage", () => {
  const valid = [
    { ramifexPicture: 1, kind: "size", w: 1, h: 2, vw: 3 },
    { ramifexPicture: 1, kind: "wheel", dx: 0, dy: 1, mode: 0, ctrl: false, meta: true, x: 1, y: 2 },
    { ramifexPicture: 1, kind: "gesture", type: "gesturechange", scale: 1.5, x: 1, y: 2 },
    { ramifexPicture: 1, kind: "pointerdown" },
    { ramifexPicture: 1, kind: "escape" },
  ];

  it("accepts each kind with its fields", () => {
    for (const message of valid) expect(asPictureMessage(message)).toEqual(message);
  });

  it("refuses anything that breaks the shape, field by field", () => {
    const breakers: unknown[] = [undefined, null, "x", 0, Number.NaN, Infinity, {}, [], true, "1"];
    for (const message of valid) {
      for (const key of Object.keys(message)) {
        for (const bad of breakers) {
          const original = (message as Record<string, unknown>)[key];
          const stillValid = key !== "ramifexPicture" && typeof bad === typeof original && typeof bad !== "string" &&
            (typeof bad !== "number" || Number.isFinite(bad));
          if (stillValid) continue;
          const broken = { ...message, [key]: bad };
          expect(asPictureMessage(broken), JSON.stringify([message.kind, key, bad])).toBeNull();
        }
      }
    }
    for (const other of [null, "size", 1, [valid[0]], { ...valid[0], kind: "toString" }, { ...valid[3], kind: "__proto__" }]) {
      expect(asPictureMessage(other)).toBeNull();
    }
  });
});
