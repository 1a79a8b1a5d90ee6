// The theme: applied to the document, the stored word and the window; saves in choice order;
// a load that a choice overtook is dropped; the switch shows the choice.
import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";

import type { AppSettings } from "../src/records/records";
import { ThemeSwitch } from "../src/settings/ThemeSwitch";
import { useCanvasStore } from "../src/state/canvasStore";
import { THEME_STORAGE_KEY, useThemeStore } from "../src/state/themeStore";
import { deferred, type Deferred } from "./fakeNative";
import { installFakeNative, settle } from "./harness";

const SETTINGS: AppSettings = { titleModel: null, theme: "auto", canvasFolder: null };
const theme = () => useThemeStore.getState();

describe("themeStore", () => {
  it("applies a choice to the document, local storage and the window", async () => {
    const native = installFakeNative({ theme_set: ({ theme: chosen }) => ({ ...SETTINGS, theme: chosen }), "shell:set_theme": () => null });
    for (const [choice, attribute, windowTheme] of [["dark", "dark", "dark"], ["light", "light", "light"], ["auto", null, null]] as const) {
      theme().choose(choice);
      expect(theme().theme).toBe(choice);
      expect(document.documentElement.getAttribute("data-theme")).toBe(attribute);
      expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe(choice);
      await settle(native);
      expect(native.calls.filter((call) => call.cmd === "shell:set_theme").at(-1)?.args).toEqual({ theme: windowTheme });
    }
  });

  it("saves two quick choices in order, never overlapping, and a failed save does not stop the next", async () => {
    const answers: Deferred<AppSettings>[] = [];
    const native = installFakeNative({
      "shell:set_theme": () => null,
      theme_set: () => {
        answers.push(deferred<AppSettings>());
        return answers.at(-1)!.promise;
      },
    });
    theme().choose("dark");
    theme().choose("dark");
    theme().choose("light");
    await settle(native);
    const saves = () => native.calls.filter((call) => call.cmd === "theme_set").map((call) => call.args.theme);
    expect(saves()).toEqual(["dark"]);
    answers[0].reject("io: Permission denied (os error 13)");
    await settle(native);
    expect(useCanvasStore.getState().banner).toBe("Couldn't save the theme: io: Permission denied (os error 13)");
    expect(saves()).toEqual(["dark", "dark"]);
    answers[1].resolve({ ...SETTINGS, theme: "dark" });
    await settle(native);
    expect(saves()).toEqual(["dark", "dark", "light"]);
    answers[2].resolve({ ...SETTINGS, theme: "light" });
    expect(theme().theme).toBe("light");
    expect(document.documentElement.getAttribute("data-theme")).toBe("light");
  });

  it("takes the settings file's theme at load unless the user chose meanwhile", async () => {
    const answer = deferred<AppSettings>();
    const native = installFakeNative({ settings_get: () => answer.promise, "shell:set_theme": () => null, theme_set: () => SETTINGS });
    const loading = theme().load();
    await settle(native);
    theme().choose("dark");
    answer.resolve({ ...SETTINGS, theme: "light" });
    await loading;
    expect(theme().theme).toBe("dark");
    expect(document.documentElement.getAttribute("data-theme")).toBe("dark");

    native.handlers.settings_get = () => ({ ...SETTINGS, theme: "light" });
    await theme().load();
    expect(theme().theme).toBe("light");
    expect(localStorage.getItem(THEME_STORAGE_KEY)).toBe("light");
  });
});

describe("ThemeSwitch", () => {
  it("offers the three appearances in order and presses the current one", async () => {
    const native = installFakeNative({ "shell:set_theme": () => null, theme_set: () => SETTINGS });
    render(<ThemeSwitch className="start-switch" />);
    const group = screen.getByRole("group", { name: "Appearance" });
    expect(group.className).toBe("theme-switch start-switch");
    expect(group.hasAttribute("data-theme-switch")).toBe(true);
    const buttons = () => [...group.querySelectorAll("button")];
    expect(buttons().map((button) => [button.getAttribute("aria-label"), button.getAttribute("aria-pressed")])).toEqual([
      ["Match system", "true"],
      ["Light", "false"],
      ["Dark", "false"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Dark" }));
    expect(buttons().map((button) => button.getAttribute("aria-pressed"))).toEqual(["false", "false", "true"]);
    await act(() => settle(native));
  });
});
