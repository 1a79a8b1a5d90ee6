// The settings dialog: rows by kind and state, keys, the naming model, the canvas folder,
// "Check again" and the first-run mode.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { AppSettings, ProviderStatus } from "../src/records/records";
import { SettingsDialog } from "../src/settings/SettingsDialog";
import { useSignInStore } from "../src/settings/signInStore";
import { keyFieldLabel } from "../src/settings/texts";
import { useCanvasStore } from "../src/state/canvasStore";
import type { SettingsMode } from "../src/state/settingsDialogStore";
import { deferred } from "./fakeNative";
import { commandsCalled, installFakeNative, settle } from "./harness";
import { provider } from "./providers";

const SETTINGS: AppSettings = { titleModel: null, theme: "auto", canvasFolder: null };

function open(mode: SettingsMode, providers: ProviderStatus[], handlers = {}) {
  const native = installFakeNative({ settings_get: () => SETTINGS, ...handlers });
  useCanvasStore.getState().setProviders(providers);
  const onClose = vi.fn();
  const view = render(<SettingsDialog mode={mode} onClose={onClose} />);
  return { native, onClose, view };
}

// By class: the model drop-down's option groups are groups named after providers too.
const row = (label: string) => document.querySelector<HTMLElement>(`.settings-provider[role=group][aria-label="${label}"]`)!;
const texts = (selector: string) => [...document.querySelectorAll(selector)].map((element) => element.textContent);

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("provider rows", () => {
  const cases: { id: string; state: ProviderStatus["state"]; chip: string; buttons: string[]; below: string | null }[] = [
    { id: "claude-code", state: "signedOut", chip: "NOT SIGNED IN", buttons: ["Sign in"], below: null },
    { id: "claude-code", state: "ready", chip: "READY", buttons: [], below: null },
    { id: "claude-code", state: "notInstalled", chip: "NOT INSTALLED", buttons: ["Copy"], below: "curl -fsSL https://claude.ai/install.sh | bash" },
    { id: "codex", state: "notInstalled", chip: "NOT INSTALLED", buttons: ["Copy"], below: "npm install -g @openai/codex" },
    { id: "other-cli", state: "notInstalled", chip: "NOT INSTALLED", buttons: [], below: "other-cli detail" },
    { id: "codex", state: "error", chip: "UNAVAILABLE", buttons: [], below: "codex detail" },
    { id: "anthropic", state: "noKey", chip: "NO KEY", buttons: ["Add key"], below: null },
    { id: "anthropic", state: "error", chip: "UNAVAILABLE", buttons: ["Replace key"], below: "anthropic detail" },
    { id: "anthropic", state: "ready", chip: "READY", buttons: ["Remove"], below: null },
    { id: "echo", state: "error", chip: "UNAVAILABLE", buttons: [], below: "echo detail" },
    { id: "echo", state: "ready", chip: "READY", buttons: [], below: null },
  ];

  it.each(cases)("$id in state $state", ({ id, state, chip, buttons, below }) => {
    const status = provider(id, state);
    open("firstRun", [status]);
    const group = row(status.label);
    expect(group.querySelector(`.settings-chip.settings-chip-${state}`)?.textContent).toBe(chip);
    expect(within(group).queryAllByRole("button").map((button) => button.textContent)).toEqual(buttons);
    const shown = group.querySelector(".settings-command") ?? group.querySelectorAll(".settings-detail")[0] ?? null;
    expect(shown?.textContent ?? null).toBe(below);
    if (id === "claude-code" || id === "codex") expect(group.querySelector(".settings-subtitle")?.textContent).toMatch(/subscription$/);
  });

  it("groups the providers by kind in a fixed order and leaves empty sections out", () => {
    open("firstRun", [provider("anthropic", "noKey"), provider("echo", "ready"), provider("codex", "signedOut"), provider("openai", "noKey")]);
    expect(texts(".settings-section h4")).toEqual(["SUBSCRIPTIONS", "API KEYS", "DEBUG"]);
    expect(texts(".settings-section:nth-of-type(2) .settings-name")).toEqual(["Anthropic", "OpenAI"]);
  });
});

describe("first run", () => {
  it("reads as a welcome until a subscription is ready; a ready debug provider does not count", async () => {
    const { native } = open("firstRun", [provider("claude-code", "signedOut"), provider("echo", "ready")]);
    expect(screen.getByRole("dialog", { name: "Connect a model to get started" })).toBeTruthy();
    expect(document.querySelector(".settings-intro")?.textContent).toBe(
      "Ramifex runs on your own Claude or ChatGPT subscription, or an API key. Connect at least one to start.",
    );
    expect(document.querySelector(".settings-ready")).toBeNull();
    expect(screen.getByRole("button", { name: "Done" }).className).toBe("");
    expect(document.querySelector(".settings-app")).toBeNull();

    act(() => useCanvasStore.getState().setProviders([provider("claude-code", "ready"), provider("echo", "ready")]));
    expect(document.querySelector(".settings-ready")?.textContent).toBe("Ready to go: Claude Code is connected.");
    expect(screen.getByRole("button", { name: "Done" }).className).toBe("settings-primary");
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });

  it("in normal mode is titled Models & keys and shows the application settings", async () => {
    open("normal", [provider("anthropic", "ready")]);
    expect(screen.getByRole("dialog", { name: "Models & keys" })).toBeTruthy();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Done" }));
    expect(document.querySelector(".settings-intro")).toBeNull();
    expect(document.querySelector(".settings-app")).not.toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Done" }));
  });
});

describe("API keys", () => {
  it.each([
    ["Anthropic", "Anthropic API key"],
    ["Anthropic API", "Anthropic API key"],
    ["OpenAPI", "OpenAPI API key"],
  ])("names the key field of %s without doubling the word", (label, name) => {
    expect(keyFieldLabel(label)).toBe(name);
  });

  it("sends the key as typed, then shows the notice and the new state", async () => {
    const { native } = open("firstRun", [provider("anthropic", "noKey")], {
      api_key_set: () => ({ statuses: [provider("anthropic", "ready")], notice: "Saved, but the catalogue is stale." }),
    });
    fireEvent.click(screen.getByRole("button", { name: "Add key" }));
    const field = screen.getByLabelText<HTMLInputElement>("Anthropic API key");
    expect(document.activeElement).toBe(field);
    expect(field.type).toBe("password");
    expect(field.autocomplete).toBe("off");
    expect(field.placeholder).toBe("Paste API key");
    const save = screen.getByRole<HTMLButtonElement>("button", { name: "Save" });
    expect(save.disabled).toBe(true);
    fireEvent.change(field, { target: { value: "   " } });
    expect(save.disabled).toBe(true);
    fireEvent.submit(field.form!);
    fireEvent.change(field, { target: { value: "  sk-test  " } });
    expect(save.disabled).toBe(false);
    fireEvent.click(save);
    await waitFor(() => expect(row("Anthropic").querySelector(".settings-notice")?.textContent).toBe("Saved, but the catalogue is stale."));
    expect(native.calls.filter((call) => call.cmd === "api_key_set").map((call) => call.args)).toEqual([{ provider: "anthropic", key: "  sk-test  " }]);
    expect(row("Anthropic").querySelector(".settings-key")).toBeNull();
    expect(row("Anthropic").querySelector(".settings-chip")?.textContent).toBe("READY");
  });

  it("keeps the form open with the refusal as the row's error; Cancel empties and closes it", async () => {
    const answer = deferred<never>();
    open("firstRun", [provider("anthropic", "noKey")], { api_key_set: () => answer.promise });
    fireEvent.click(screen.getByRole("button", { name: "Add key" }));
    const field = screen.getByLabelText<HTMLInputElement>("Anthropic API key");
    fireEvent.change(field, { target: { value: "sk-bad" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(screen.getByRole<HTMLButtonElement>("button", { name: "Save" }).disabled).toBe(true));
    answer.reject("Anthropic refused the key (401).");
    await waitFor(() => expect(within(row("Anthropic")).getByRole("alert").textContent).toBe("Anthropic refused the key (401)."));
    expect(field.value).toBe("sk-bad");
    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    expect(row("Anthropic").querySelector(".settings-key")).toBeNull();
    expect(within(row("Anthropic")).queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Add key" }));
    expect(screen.getByLabelText<HTMLInputElement>("Anthropic API key").value).toBe("");
  });

  it("removes a key, and shows a failed removal as the row's error", async () => {
    let fail = true;
    const { native } = open("normal", [provider("anthropic", "ready")], {
      api_key_delete: () => {
        if (fail) throw "Couldn't remove the key: the keyring is locked.";
        return [provider("anthropic", "noKey")];
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(within(row("Anthropic")).getByRole("alert").textContent).toBe("Couldn't remove the key: the keyring is locked."));
    fail = false;
    fireEvent.click(screen.getByRole("button", { name: "Remove" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Add key" })).toBeTruthy());
    expect(native.calls.filter((call) => call.cmd === "api_key_delete").map((call) => call.args)).toEqual([{ provider: "anthropic" }, { provider: "anthropic" }]);
  });

  it("forgets the row's error, notice and sign-in error when the provider's state changes", async () => {
    open("firstRun", [provider("anthropic", "noKey"), provider("claude-code", "signedOut")], {
      api_key_set: () => {
        throw "Anthropic refused the key (401).";
      },
    });
    act(() => useSignInStore.setState({ byProvider: { "claude-code": { running: false, url: null, error: "Sign-in didn't finish (1). Try again." } } }));
    fireEvent.click(screen.getByRole("button", { name: "Add key" }));
    fireEvent.change(screen.getByLabelText("Anthropic API key"), { target: { value: "sk-bad" } });
    fireEvent.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(within(row("Anthropic")).queryByRole("alert")).not.toBeNull());
    expect(within(row("Claude Code")).getByRole("alert").textContent).toBe("Sign-in didn't finish (1). Try again.");

    // Another answer with the same states keeps them.
    act(() => useCanvasStore.getState().setProviders([provider("anthropic", "noKey"), provider("claude-code", "signedOut")]));
    expect(within(row("Anthropic")).queryByRole("alert")).not.toBeNull();

    act(() => useCanvasStore.getState().setProviders([provider("anthropic", "error"), provider("claude-code", "notInstalled")]));
    expect(within(row("Anthropic")).queryByRole("alert")).toBeNull();
    expect(within(row("Claude Code")).queryByRole("alert")).toBeNull();
    expect(useSignInStore.getState().byProvider["claude-code"].error).toBeNull();
  });
});

describe("install command", () => {
  it("copies the command and says so for two seconds; a failed copy asks to copy by hand", async () => {
    const writeText = vi.fn().mockResolvedValueOnce(undefined).mockRejectedValueOnce(new Error("denied"));
    vi.stubGlobal("navigator", { ...navigator, clipboard: { writeText } });
    open("firstRun", [provider("codex", "notInstalled")]);
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await act(async () => undefined);
    expect(writeText).toHaveBeenCalledWith("npm install -g @openai/codex");
    expect(screen.getByRole("button", { name: "Copied" })).toBeTruthy();
    act(() => vi.advanceTimersByTime(1999));
    expect(screen.queryByRole("button", { name: "Copied" })).not.toBeNull();
    act(() => vi.advanceTimersByTime(1));
    fireEvent.click(screen.getByRole("button", { name: "Copy" }));
    await act(async () => undefined);
    expect(within(row("Codex")).getByRole("alert").textContent).toBe("Couldn't copy the command. Select it and copy it instead.");
    expect(screen.getByRole("button", { name: "Copy" })).toBeTruthy();
  });
});

describe("sign-in row", () => {
  it("waits for the browser, opens the page again, and cancels", async () => {
    const signIn = deferred<ProviderStatus[]>();
    const { native } = open("firstRun", [provider("claude-code", "signedOut")], {
      provider_sign_in: () => signIn.promise,
      provider_sign_in_cancel: () => {
        signIn.reject("Sign-in didn't finish (cancelled). Try again.");
        return null;
      },
      "shell:open_url": () => {
        throw "No browser is set up.";
      },
    });
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await waitFor(() => expect(row("Claude Code").querySelector(".settings-waiting")?.textContent).toBe("Waiting for your browser…Cancel"));
    expect(screen.queryByRole("button", { name: "Sign in" })).toBeNull();
    native.emit("signin:url", { provider: "claude-code", url: "https://claude.example/login?code=1" });
    fireEvent.click(await screen.findByRole("button", { name: "Open page again" }));
    await waitFor(() => expect(within(row("Claude Code")).getByRole("alert").textContent).toBe("No browser is set up."));
    expect(native.calls.find((call) => call.cmd === "shell:open_url")?.args).toEqual({ url: "https://claude.example/login?code=1" });

    fireEvent.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.getByRole("button", { name: "Sign in" })).toBeTruthy());
    expect(row("Claude Code").querySelector(".settings-waiting")).toBeNull();
    expect(within(row("Claude Code")).getByRole("alert").textContent).toBe("No browser is set up.");
    // "Sign in" clears the row's own error; the sign-in's error shows in its place.
    fireEvent.click(screen.getByRole("button", { name: "Sign in" }));
    await waitFor(() => expect(within(row("Claude Code")).queryByRole("alert")).toBeNull());
  });
});

describe("check again and the application settings", () => {
  it("refreshes the providers, disabled while running; a failure is the dialog's error", async () => {
    const answers = [deferred<ProviderStatus[]>(), deferred<ProviderStatus[]>()];
    let call = 0;
    open("normal", [provider("claude-code", "signedOut")], { providers_refresh: () => answers[call++].promise });
    const button = screen.getByRole<HTMLButtonElement>("button", { name: "Check again" });
    fireEvent.click(button);
    await waitFor(() => expect(button.disabled).toBe(true));
    // Only once the fake has handed the answer out does it have a reader for its failure.
    await waitFor(() => expect(call).toBe(1));
    answers[0].reject("The providers couldn't be checked.");
    await waitFor(() => expect(document.querySelector(".settings > .settings-error")?.textContent).toBe("The providers couldn't be checked."));
    expect(button.disabled).toBe(false);
    fireEvent.click(button);
    await waitFor(() => expect(document.querySelector(".settings > .settings-error")).toBeNull());
    answers[1].resolve([provider("claude-code", "ready")]);
    await waitFor(() => expect(row("Claude Code").querySelector(".settings-chip")?.textContent).toBe("READY"));
  });

  it("shows a naming model at once and brings the previous one back when saving fails", async () => {
    const saves: unknown[] = [];
    const { native } = open("normal", [provider("anthropic", "ready"), provider("codex", "signedOut")], {
      settings_get: () => ({ ...SETTINGS, titleModel: "anthropic:model-a" }),
      title_model_set: ({ titleModel }: Record<string, unknown>) => {
        saves.push(titleModel);
        if (titleModel === null) throw "settings.json: read-only file system";
        return { ...SETTINGS, titleModel };
      },
    });
    const select = screen.getByLabelText<HTMLSelectElement>("Naming model");
    await waitFor(() => expect(select.value).toBe("anthropic:model-a"));
    expect([...select.options].map((option) => [option.value, option.textContent, option.disabled])).toEqual([
      ["", "Automatic", false],
      ["anthropic:model-a", "Anthropic A", false],
      ["unavailable:codex", "Codex — not signed in", true],
    ]);
    fireEvent.change(select, { target: { value: "" } });
    expect(select.value).toBe("");
    await waitFor(() => expect(select.value).toBe("anthropic:model-a"));
    expect(useCanvasStore.getState().banner).toBe("settings.json: read-only file system");
    expect(saves).toEqual([null]);
    await settle(native);
  });

  it("changes the canvas folder from the shown one; a refusal shows below the row", async () => {
    let refuse = true;
    const { native } = open("normal", [], {
      settings_get: () => ({ ...SETTINGS, canvasFolder: "/home/ada/Canvases" }),
      "shell:open_dialog": () => "/home/ada/Elsewhere",
      canvas_folder_set: ({ path }: Record<string, unknown>) => {
        if (refuse) throw "Ramifex can't write to /home/ada/Elsewhere.";
        return { ...SETTINGS, canvasFolder: path };
      },
    });
    await waitFor(() => expect(document.querySelector(".settings-folder")?.textContent).toBe("/home/ada/Canvases"));
    fireEvent.click(screen.getByRole("button", { name: "Change…" }));
    await waitFor(() => expect(document.querySelector(".settings-app .settings-error")?.textContent).toBe("Ramifex can't write to /home/ada/Elsewhere."));
    expect(native.calls.find((call) => call.cmd === "shell:open_dialog")?.args).toMatchObject({ directory: true, defaultPath: "/home/ada/Canvases" });
    refuse = false;
    fireEvent.click(screen.getByRole("button", { name: "Change…" }));
    await waitFor(() => expect(document.querySelector(".settings-folder")?.textContent).toBe("/home/ada/Elsewhere"));
    expect(document.querySelector(".settings-app .settings-error")).toBeNull();
  });

  it("shows no folder before one is chosen, and drops a settings answer that comes after closing", async () => {
    const late = deferred<AppSettings>();
    const { view } = open("normal", [], { settings_get: () => late.promise });
    expect(document.querySelector(".settings-folder")?.textContent).toBe("Not chosen yet");
    view.unmount();
    const errors = vi.spyOn(console, "error");
    late.resolve({ ...SETTINGS, canvasFolder: "/late" });
    await act(async () => undefined);
    expect(errors).not.toHaveBeenCalled();
  });
});
