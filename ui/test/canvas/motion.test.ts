import { describe, expect, it } from "vitest";

import { motionPreset, toMotionTransition, type MotionName } from "../../src/motion/presets";

describe("toMotionTransition", () => {
  it.each([
    [{ duration: 260, easing: "ease-out" }, { duration: 0.26, ease: "easeOut" }],
    [{ duration: 220, easing: "ease-in" }, { duration: 0.22, ease: "easeIn" }],
    [{ duration: 520, easing: "ease-in-out" }, { duration: 0.52, ease: "easeInOut" }],
    [{ duration: 120, easing: "linear" }, { duration: 0.12, ease: "linear" }],
    [{ duration: 320, easing: "cubic-bezier(.34,1.56,.64,1)" }, { duration: 0.32, ease: [0.34, 1.56, 0.64, 1] }],
    [{ duration: 400, easing: "easeInOut" }, { duration: 0.4, ease: "easeInOut" }],
  ])("%o → %o", (preset, transition) => {
    expect(toMotionTransition(preset)).toEqual(transition);
  });
});

describe("reduced presets", () => {
  const names: MotionName[] = ["branch", "compare", "comment", "confirm", "extract", "merge", "expand", "collapse", "spawnStandalone", "focus", "unfocus"];
  const fadingOut = new Set(["extract", "collapse", "unfocus"]);

  it.each(names)("%s fades over 120 ms", (name) => {
    expect(motionPreset(name, true)).toEqual({
      duration: 120,
      easing: "linear",
      keyframes: { opacity: fadingOut.has(name) ? [1, 0] : [0, 1] },
    });
  });

  it("compare staggers by 70 ms at full motion", () => {
    expect(motionPreset("compare", false).stagger).toBe(70);
  });
});
