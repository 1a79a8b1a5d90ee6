// Blocks as a thread view shows them, over a fake native side: every action's command and
// arguments, the comment editor, the badges and cards, and the two dialogs.
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";

import { BlockNotes } from "../src/blocks/BlockNotes";
import { BlockView } from "../src/blocks/BlockView";
import { useBlockActions } from "../src/blocks/useBlockActions";
import type { CanvasView, ProviderStatus, Thread } from "../src/records/records";
import { useFocusRequest } from "../src/screens/useFocusRequest";
import { useCanvasStore } from "../src/state/canvasStore";
import blocksCss from "../styles/blocks.css?raw";
import { canvasOf } from "./canvasFixture";
import { deferred, type Deferred } from "./fakeNative";
import { commandsCalled, installFakeNative, settle } from "./harness";

let saveFrames = true;
vi.mock("../src/state/placement", async (original) => ({
  ...(await original<typeof import("../src/state/placement")>()),
  saveAutoPlacedFrames: vi.fn(async () => saveFrames),
}));

const store = () => useCanvasStore.getState();
const A1 = { threadId: "a", blockId: "a1" };
const A2 = { threadId: "a", blockId: "a2" };

beforeEach(() => {
  saveFrames = true;
  // The folding boxes measure their natural height, which scrolls the page in this DOM.
  vi.stubGlobal("scrollTo", () => undefined);
  vi.stubGlobal("matchMedia", () => ({ matches: false, addEventListener: () => undefined, removeEventListener: () => undefined }));
});

function canvas(revision = 1, busy: string[] = []): CanvasView {
  return canvasOf(
    [
      { id: "a", blocks: ["a1", "a2"], ui: { x: 40, y: 40, w: 420, h: 520 }, model: "anthropic:opus" },
      { id: "b", blocks: ["b1"] },
      { id: "c" },
    ],
    revision,
    busy,
  );
}

function ThreadHost({ threadId }: { threadId: string }) {
  const thread = useCanvasStore((state) => state.view?.data.threads[threadId]);
  return thread ? <ThreadBlocks thread={thread} /> : null;
}

function ThreadBlocks({ thread }: { thread: Thread }) {
  const actions = useBlockActions(thread);
  return (
    <div data-window={thread.id}>
      {thread.messages[0].blocks.map((block) => (
        <BlockView key={block.id} threadId={thread.id} block={block} role="assistant" holdPictures={false}>
          <BlockNotes {...actions.notesProps(block.id)} />
        </BlockView>
      ))}
      {actions.dialogs}
    </div>
  );
}

function show(view = canvas()) {
  store().openCanvas(view);
  return render(<ThreadHost threadId="a" />);
}

const block = (id: string) => document.querySelector<HTMLElement>(`[data-block-id="${id}"]`)!;
const inBlock = (id: string) => within(block(id));
const argsOf = (native: { calls: { cmd: string; args: Record<string, unknown> }[] }, cmd: string) =>
  native.calls.filter((call) => call.cmd === cmd).map((call) => call.args);

// A toolbar button of the block, reached as a user does: the pointer rests on the block first.
function action(id: string, label: string): HTMLElement {
  fireEvent.mouseEnter(block(id));
  return inBlock(id).getByLabelText(label);
}

const toolbarOf = (id: string) => inBlock(id).queryByRole("toolbar", { name: "Block actions" });
// Past the toolbar's fade, after which a block out of use lets its toolbar go.
const fadeOver = () => act(() => vi.advanceTimersByTime(250));

describe("the block toolbar", () => {
  it("is a labelled toolbar inside the block, with its buttons in order", () => {
    show();
    fireEvent.mouseEnter(block("a1"));
    const toolbar = toolbarOf("a1")!;
    expect(within(toolbar).getAllByRole("button").map((button) => button.getAttribute("aria-label"))).toEqual([
      "Branch",
      "Comment",
      "Confirm (Alt-click to reject)",
      "Extract",
      "Merge into…",
    ]);
    expect(block("a1").getAttribute("data-thread-id")).toBe("a");
    expect(toolbar.textContent).toContain("Branch · Alt-click to compare models");
  });

  // Rendered only for a block in use; it stays for its fade, and for as long as the focus is
  // inside the block, even when the pointer has left or the whole window lost the focus.
  it("is there only while the block is hovered or holds the focus", () => {
    vi.useFakeTimers();
    try {
      show();
      expect([toolbarOf("a1"), toolbarOf("a2")]).toEqual([null, null]);
      fireEvent.mouseEnter(block("a1"));
      expect([toolbarOf("a1") !== null, toolbarOf("a2")]).toEqual([true, null]);
      fireEvent.mouseLeave(block("a1"));
      fireEvent.mouseEnter(block("a2"));
      expect(toolbarOf("a1")).not.toBeNull();
      fadeOver();
      expect([toolbarOf("a1"), toolbarOf("a2") !== null]).toEqual([null, true]);
      // Back before the fade ended: it stays.
      fireEvent.mouseLeave(block("a2"));
      fireEvent.mouseEnter(block("a2"));
      fadeOver();
      expect(toolbarOf("a2")).not.toBeNull();

      act(() => block("a1").focus());
      expect(toolbarOf("a1")).not.toBeNull();
      act(() => inBlock("a1").getByLabelText("Extract").focus());
      fadeOver();
      expect(toolbarOf("a1")).not.toBeNull();
      // The window loses the focus: the button keeps it.
      fireEvent.blur(inBlock("a1").getByLabelText("Extract"));
      fadeOver();
      expect(toolbarOf("a1")).not.toBeNull();
      act(() => action("a2", "Branch").focus());
      fadeOver();
      expect([toolbarOf("a1"), toolbarOf("a2") !== null]).toEqual([null, true]);
    } finally {
      vi.useRealTimers();
    }
  });

  // The keyboard reaches every block, and from it the toolbar's buttons, next in the Tab order.
  it("comes with the keyboard's focus on the block, its buttons next in the Tab order", () => {
    show();
    const blocks = [block("a1"), block("a2")];
    expect(blocks.map((element) => element.tabIndex)).toEqual([0, 0]);
    act(() => blocks[0].focus());
    const focusable = [...document.querySelectorAll<HTMLElement>("[tabindex], button")].filter(
      (element) => element.tabIndex >= 0 && !(element as HTMLButtonElement).disabled,
    );
    expect(focusable.slice(0, 7).map((element) => element.getAttribute("aria-label") ?? element.getAttribute("data-block-id"))).toEqual([
      "a1",
      "Branch",
      "Comment",
      "Confirm (Alt-click to reject)",
      "Extract",
      "Merge into…",
      "a2",
    ]);
  });

  // The page's own style sheet decides: the toolbar is shown by a rule it matches only while
  // the block is hovered or the keyboard focus is on or inside it, not while it fades out.
  it("shows under the pointer and on keyboard focus on or within the block, not otherwise", () => {
    const style = document.createElement("style");
    style.textContent = blocksCss;
    document.head.append(style);
    try {
      show();
      fireEvent.mouseEnter(block("a1"));
      const toolbar = toolbarOf("a1")!;
      const shownBy = () =>
        [...style.sheet!.cssRules].filter(
          (rule): rule is CSSStyleRule =>
            rule instanceof CSSStyleRule && rule.style.opacity === "1" && toolbar.matches(rule.selectorText),
        );
      const shown = () => shownBy().map((rule) => rule.style.getPropertyValue("pointer-events"));
      expect(shown()).toEqual(["auto"]);
      fireEvent.mouseLeave(block("a1"));
      expect(shownBy()).toEqual([]);
      act(() => block("a1").focus());
      expect(shown()).toEqual(["auto"]);
      act(() => inBlock("a1").getByLabelText("Extract").focus());
      expect(shown()).toEqual(["auto"]);
    } finally {
      style.remove();
    }
  });

  it.each([
    ["a click confirms", {}, "confirm"],
    ["an Alt-click rejects", { altKey: true }, "reject"],
    ["a Shift-click rejects", { shiftKey: true }, "reject"],
  ])("Confirm: %s", async (_name, keys, kind) => {
    const native = installFakeNative({ mark_toggle: () => canvas(2) });
    show();
    fireEvent.click(action("a1", "Confirm (Alt-click to reject)"), keys);
    await settle(native);
    expect(argsOf(native, "mark_toggle")).toEqual([{ anchor: A1, kind }]);
  });

  it("Extract sends the block to the shelf even when there is no shelf to fly to", async () => {
    const native = installFakeNative({ shelf_extract: () => canvas(2) });
    show();
    fireEvent.click(action("a2", "Extract"));
    await settle(native);
    expect(argsOf(native, "shelf_extract")).toEqual([{ anchor: A2 }]);
  });

  it.each([
    ["flies a copy of the block to the shelf, which then bumps", false],
    ["with reduced motion only fades the shelf in", true],
  ])("Extract %s", async (_name, reduced) => {
    vi.stubGlobal("matchMedia", () => ({ matches: reduced, addEventListener: () => undefined, removeEventListener: () => undefined }));
    const played: { element: Element; keyframes: unknown }[] = [];
    let landed!: () => void;
    Element.prototype.animate = function (this: Element, keyframes: unknown) {
      played.push({ element: this, keyframes });
      const finished = this.classList.contains("fly-ghost") ? new Promise<void>((resolve) => (landed = resolve)) : Promise.resolve();
      return { finished, cancel: () => undefined } as unknown as Animation;
    } as Element["animate"];
    try {
      const native = installFakeNative({ shelf_extract: () => canvas(2) });
      show();
      const shelf = document.createElement("button");
      shelf.setAttribute("data-shelf-target", "");
      document.body.append(shelf);
      fireEvent.click(action("a1", "Extract"));
      await settle(native);
      expect(argsOf(native, "shelf_extract")).toEqual([{ anchor: A1 }]);
      if (reduced) {
        expect(played.map((entry) => [entry.element, entry.keyframes])).toEqual([[shelf, [{ opacity: 0.4 }, { opacity: 1 }]]]);
        return;
      }
      const ghost = document.querySelector(".fly-ghost")!;
      expect([ghost.getAttribute("aria-hidden"), ghost.hasAttribute("data-block-id"), ghost.textContent]).toEqual(["true", false, block("a1").textContent]);
      landed();
      await waitFor(() => expect(played.at(-1)!.element).toBe(shelf));
      expect(document.querySelector(".fly-ghost")).toBeNull();
      expect(played.at(-1)!.keyframes).toEqual([{ transform: "scale(1)" }, { transform: "scale(1.25)" }, { transform: "scale(1)" }]);
    } finally {
      delete (Element.prototype as Partial<Element>).animate;
      document.querySelector("[data-shelf-target]")?.remove();
    }
  });

  it("a failed action shows its sentence in the banner", async () => {
    const native = installFakeNative({ mark_toggle: () => { throw "The block is gone."; } });
    show();
    fireEvent.click(action("a1", "Confirm (Alt-click to reject)"));
    await settle(native);
    expect(store().banner).toBe("The block is gone.");
  });
});

describe("Branch", () => {
  it("places the new window beside the block, leaves focus mode and asks for the new thread's composer", async () => {
    const native = installFakeNative({ thread_branch: () => [canvas(2), "new"] });
    show();
    store().setFocused("a");
    fireEvent.click(action("a1", "Branch"));
    expect(store().focusedThread).toBeNull();
    await waitFor(() => expect(store().focusThreadId).toBe("new"));
    // Not measurable here, so the header's middle: level with the parent's top, 80 px right.
    expect(argsOf(native, "thread_branch")).toEqual([
      { anchor: A1, model: "anthropic:opus", frame: { x: 540, y: 40, w: 420, h: 520 } },
    ]);
  });

  it("runs one branch at a time per thread view", async () => {
    let answer!: Deferred<unknown>;
    const native = installFakeNative({ thread_branch: () => (answer = deferred()).promise });
    show();
    fireEvent.click(action("a1", "Branch"));
    await waitFor(() => expect(commandsCalled(native)).toEqual(["thread_branch"]));
    fireEvent.click(action("a2", "Branch"));
    await settle(native);
    expect(commandsCalled(native)).toEqual(["thread_branch"]);
    answer.reject("No such model.");
    await waitFor(() => expect(store().banner).toBe("No such model."));
    fireEvent.click(action("a2", "Branch"));
    await waitFor(() => expect(commandsCalled(native)).toEqual(["thread_branch", "thread_branch"]));
    expect(store().focusThreadId).toBeNull();
  });

  it("sends nothing when the placed windows could not be saved first", async () => {
    saveFrames = false;
    const native = installFakeNative({ thread_branch: () => [canvas(2), "new"] });
    show();
    fireEvent.click(action("a1", "Branch"));
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });
});

const providers: ProviderStatus[] = [
  {
    id: "anthropic", label: "Anthropic", kind: "apiKey", state: "ready", detail: "",
    models: [
      { modelRef: "anthropic:opus", label: "Opus", contextTokens: null },
      { modelRef: "anthropic:sonnet", label: "Sonnet", contextTokens: null },
    ],
  },
  { id: "openai", label: "OpenAI", kind: "apiKey", state: "noKey", detail: "", models: [{ modelRef: "openai:gpt", label: "GPT", contextTokens: null }] },
  { id: "google", label: "Google", kind: "apiKey", state: "ready", detail: "", models: [{ modelRef: "google:gemini", label: "Gemini", contextTokens: null }] },
];

// A composer on the canvas that takes the keyboard when its thread asks for it.
function NewComposer({ threadId }: { threadId: string }) {
  useFocusRequest(() => undefined);
  return <textarea data-composer-for={threadId} aria-label={`Composer of ${threadId}`} />;
}

function openCompare(keys: { altKey?: boolean; shiftKey?: boolean } = { altKey: true }) {
  fireEvent.click(action("a1", "Branch"), keys);
  return screen.getByRole("dialog", { name: "Compare models" });
}

const startButton = () => screen.getByRole("button", { name: /^Start \(/ }) as HTMLButtonElement;
const ctrlEnter = () => fireEvent.keyDown(screen.getByLabelText("First prompt"), { key: "Enter", ctrlKey: true });

describe("the compare dialog", () => {
  it.each([
    ["Alt-click", { altKey: true }],
    ["Shift-click", { shiftKey: true }],
  ])("opens on a %s of Branch with the source model ticked among the ready providers' models", (_name, keys) => {
    installFakeNative();
    store().setProviders(providers);
    show();
    const dialog = openCompare(keys);
    const group = within(dialog).getByRole("group", { name: "Models" });
    expect(within(group).getAllByRole("checkbox").map((box) => [box.parentElement!.textContent, (box as HTMLInputElement).checked])).toEqual([
      ["Opus", true],
      ["Sonnet", false],
      ["Gemini", false],
    ]);
    expect(group.textContent).toContain("Anthropic");
    expect(group.textContent).not.toContain("OpenAI");
    expect(startButton().textContent).toBe("Start (1)");
  });

  it("ticks nothing when the source model is not ready, and offers nothing without models", () => {
    installFakeNative();
    store().setProviders(providers.slice(1, 2));
    show();
    openCompare();
    expect(screen.getByText("No models are available. Add one in Models & keys.")).toBeTruthy();
    expect(startButton().textContent).toBe("Start (0)");
    expect(startButton().disabled).toBe(true);
  });

  it("filters without unticking, and needs a prompt that is not blank", async () => {
    const native = installFakeNative();
    store().setProviders(providers);
    show();
    openCompare();
    fireEvent.change(screen.getByLabelText("Filter models"), { target: { value: "  GEM " } });
    expect(screen.getAllByRole("checkbox")).toHaveLength(1);
    fireEvent.click(screen.getByLabelText("Gemini"));
    fireEvent.change(screen.getByLabelText("Filter models"), { target: { value: "nothing" } });
    expect(screen.getByText("No models match.")).toBeTruthy();
    expect(startButton().textContent).toBe("Start (2)");
    fireEvent.change(screen.getByLabelText("First prompt"), { target: { value: "  \n " } });
    expect(startButton().disabled).toBe(true);
    ctrlEnter();
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });

  it("starts once on Ctrl+Enter with the models in candidate order and a column of frames, then closes", async () => {
    let answer!: Deferred<unknown>;
    const native = installFakeNative({ thread_compare: () => (answer = deferred()).promise });
    store().setProviders(providers);
    show();
    openCompare();
    fireEvent.click(screen.getByLabelText("Gemini"));
    fireEvent.click(screen.getByLabelText("Sonnet"));
    fireEvent.change(screen.getByLabelText("First prompt"), { target: { value: " Why? " } });
    ctrlEnter();
    await waitFor(() => expect(commandsCalled(native)).toEqual(["thread_compare"]));
    fireEvent.keyDown(screen.getByLabelText("Filter models"), { key: "Enter", metaKey: true });
    fireEvent.click(startButton());
    await settle(native);
    expect(commandsCalled(native)).toEqual(["thread_compare"]);
    expect(argsOf(native, "thread_compare")).toEqual([
      {
        anchor: A1,
        models: ["anthropic:opus", "anthropic:sonnet", "google:gemini"],
        prompt: " Why? ",
        frames: [0, 544, 1088].map((dy) => ({ x: 540, y: 40 + dy, w: 420, h: 520 })),
      },
    ]);
    store().setFocused("a");
    answer.resolve([canvas(2), ["n1", "n2", "n3"]]);
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(store().focusThreadId).toBe("n1");
    expect(store().focusedThread).toBeNull();
  });

  it("leaves the keyboard with the first new composer, not with the Branch button that opened it", async () => {
    installFakeNative({ thread_compare: () => [canvas(2), ["n1", "n2"]] });
    store().setProviders(providers);
    show();
    render(<NewComposer threadId="n1" />);
    action("a1", "Branch").focus();
    openCompare();
    fireEvent.change(screen.getByLabelText("First prompt"), { target: { value: "Why?" } });
    ctrlEnter();
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(document.activeElement).toBe(screen.getByLabelText("Composer of n1"));
  });

  it("stays open with what was entered when the start fails", async () => {
    const native = installFakeNative({ thread_compare: () => { throw "The model is not available."; } });
    store().setProviders(providers);
    show();
    openCompare();
    fireEvent.change(screen.getByLabelText("First prompt"), { target: { value: "Go" } });
    fireEvent.click(startButton());
    await waitFor(() => expect(store().banner).toBe("The model is not available."));
    await settle(native);
    expect(screen.getByRole("dialog", { name: "Compare models" })).toBeTruthy();
    expect((screen.getByLabelText("First prompt") as HTMLTextAreaElement).value).toBe("Go");
    fireEvent.click(startButton());
    await waitFor(() => expect(commandsCalled(native)).toEqual(["thread_compare", "thread_compare"]));
  });
});

describe("the merge dialog", () => {
  it("lists the other threads in canvas order, a replying one disabled, and merges into the chosen one", async () => {
    const native = installFakeNative({ merge: () => canvas(2) });
    show(canvas(1, ["b"]));
    store().setFocused("a");
    fireEvent.click(action("a2", "Merge into…"));
    const dialog = screen.getByRole("dialog", { name: "Merge into…" });
    const targets = within(dialog).getAllByRole("button") as HTMLButtonElement[];
    expect(targets.map((button) => [button.textContent, button.disabled])).toEqual([
      ["b (replying…)", true],
      ["c", false],
    ]);
    fireEvent.click(targets[1]);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(store().focusedThread).toBeNull();
    await settle(native);
    expect(argsOf(native, "merge")).toEqual([{ source: A2, targetThreadId: "c" }]);
  });

  it("keeps its block's toolbar while open, so the focus goes back to the button that opened it", () => {
    vi.useFakeTimers();
    try {
      installFakeNative();
      show();
      const merge = action("a2", "Merge into…");
      act(() => merge.focus());
      fireEvent.click(merge);
      expect(screen.getByRole("dialog", { name: "Merge into…" }).contains(document.activeElement)).toBe(true);
      fireEvent.mouseLeave(block("a2"));
      fadeOver();
      expect(toolbarOf("a2")).not.toBeNull();
      fireEvent.keyDown(document, { key: "Escape" });
      expect(screen.queryByRole("dialog")).toBeNull();
      expect(document.activeElement).toBe(inBlock("a2").getByLabelText("Merge into…"));
      fadeOver();
      expect(toolbarOf("a2")).not.toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("says so when there is no other thread", () => {
    installFakeNative();
    store().openCanvas(canvasOf([{ id: "a", blocks: ["a1"] }]));
    render(<ThreadHost threadId="a" />);
    fireEvent.click(action("a1", "Merge into…"));
    expect(screen.getByText("No other threads.")).toBeTruthy();
  });
});

const editor = () => screen.getByRole("textbox", { name: "Comment" }) as HTMLTextAreaElement;
const type = (text: string) => fireEvent.change(editor(), { target: { value: text } });

describe("comments", () => {
  it("keeps one editor open in the page and each block's draft until it is saved or cancelled", async () => {
    installFakeNative();
    show();
    fireEvent.click(action("a1", "Comment"));
    expect(document.activeElement).toBe(editor());
    expect(editor().placeholder).toBe("Comment… (Enter to save, Shift+Enter for a new line, Esc to cancel)");
    type("half a thought");
    fireEvent.click(action("a2", "Comment"));
    await waitFor(() => expect(screen.getAllByRole("textbox", { name: "Comment" })).toHaveLength(1));
    expect(editor().value).toBe("");
    fireEvent.click(action("a1", "Comment"));
    await waitFor(() => expect(editor().value).toBe("half a thought"));
    fireEvent.click(screen.getByLabelText("Cancel comment"));
    expect(store().commenting).toBeNull();
    expect(store().drafts).toEqual({});
  });

  it("Escape closes only the editor: the key goes no further", () => {
    installFakeNative();
    show();
    const behind = vi.fn();
    document.addEventListener("keydown", behind);
    try {
      fireEvent.click(action("a1", "Comment"));
      type("gone");
      fireEvent.keyDown(editor(), { key: "Escape" });
      expect(behind).not.toHaveBeenCalled();
      expect(store().commenting).toBeNull();
      expect(store().drafts).toEqual({});
    } finally {
      document.removeEventListener("keydown", behind);
    }
  });

  it.each([
    ["Shift+Enter is a new line", { shiftKey: true }, false, true],
    ["Enter during an input-method composition", { isComposing: true }, false, true],
    ["Enter confirming an input method's text (keyCode 229)", { keyCode: 229 }, false, true],
    ["Enter saves and adds no new line", {}, true, false],
  ])("%s", async (_name, keys, saves, typed) => {
    const native = installFakeNative({ comment_add: () => canvas(2) });
    show();
    fireEvent.click(action("a1", "Comment"));
    type("  Check the units \n");
    const allowed = fireEvent.keyDown(editor(), { key: "Enter", ...keys });
    expect(allowed).toBe(typed);
    await settle(native);
    expect(argsOf(native, "comment_add")).toEqual(saves ? [{ anchor: A1, text: "Check the units" }] : []);
    expect(store().commenting).toEqual(saves ? null : A1);
  });

  it("Enter with nothing to save saves nothing and inserts nothing", async () => {
    const native = installFakeNative();
    show();
    fireEvent.click(action("a1", "Comment"));
    type("   ");
    expect((screen.getByLabelText("Save comment") as HTMLButtonElement).disabled).toBe(true);
    expect(fireEvent.keyDown(editor(), { key: "Enter" })).toBe(false);
    await settle(native);
    expect(commandsCalled(native)).toEqual([]);
  });

  describe("a failed save", () => {
    async function failingSave() {
      let answer!: Deferred<unknown>;
      const native = installFakeNative({ comment_add: () => (answer = deferred()).promise });
      show();
      fireEvent.click(action("a1", "Comment"));
      type("old text ");
      fireEvent.click(screen.getByLabelText("Save comment"));
      await waitFor(() => expect(screen.queryByRole("textbox", { name: "Comment" })).toBeNull());
      return { native, fail: async () => {
        await waitFor(() => expect(commandsCalled(native)).toContain("comment_add"));
        await act(async () => {
          answer.reject("Saving failed.");
          await settle(native);
        });
      } };
    }

    it("reopens the editor with the text as typed when nothing else is open", async () => {
      const { fail } = await failingSave();
      await fail();
      expect(store().banner).toBe("Saving failed.");
      expect(editor().value).toBe("old text ");
      expect(store().commenting).toEqual(A1);
    });

    it("puts the lost text after a draft typed since, and leaves the open editor where it is", async () => {
      const { fail } = await failingSave();
      fireEvent.click(action("a1", "Comment"));
      type("new text");
      await fail();
      expect(editor().value).toBe("new text\n\nold text ");
      fireEvent.click(action("a2", "Comment"));
      await waitFor(() => expect(screen.getAllByRole("textbox", { name: "Comment" })).toHaveLength(1));
      expect(editor().value).toBe("");
      expect(store().drafts["comment:a:a1"]).toBe("new text\n\nold text ");
    });

    it("does not take the user away from another block's editor", async () => {
      const { fail } = await failingSave();
      fireEvent.click(action("a2", "Comment"));
      await fail();
      expect(store().commenting).toEqual(A2);
      expect(store().drafts["comment:a:a1"]).toBe("old text ");
    });

    it("does not reopen on a thread that was deleted meanwhile", async () => {
      const { fail } = await failingSave();
      const view = canvas(5);
      delete view.data.threads.a;
      act(() => store().setView({ ...view, data: { ...view.data, threads: { ...view.data.threads } } }));
      await fail().catch(() => undefined);
      expect(store().commenting).toBeNull();
    });
  });

  it("cards say whether they went out, and × deletes", async () => {
    const native = installFakeNative({ comment_delete: () => canvas(3) });
    const view = canvas();
    view.data.threads.a.notes.comments = [
      { id: "c1", blockId: "a1", text: "waiting", createdAt: "t", deliveredIn: null },
      { id: "c2", blockId: "a1", text: "went", createdAt: "t", deliveredIn: "m9" },
      { id: "c3", blockId: "a2", text: "other block", createdAt: "t", deliveredIn: null },
    ];
    show(view);
    const cards = block("a1").querySelectorAll(".comment");
    expect([...cards].map((card) => card.textContent)).toEqual(["waitingsends with your next message×", "wentsent×"]);
    expect(block("a1").querySelectorAll("[data-fold=comment]")).toHaveLength(2);
    fireEvent.click(within(cards[1] as HTMLElement).getByLabelText("Delete comment"));
    await settle(native);
    expect(argsOf(native, "comment_delete")).toEqual([{ threadId: "a", commentId: "c2" }]);
  });
});

describe("fresh notes", () => {
  it("shows what was there at first as it is, and marks what comes later as fresh", async () => {
    installFakeNative();
    const first = canvas();
    first.data.threads.a.notes.comments = [{ id: "c1", blockId: "a1", text: "old", createdAt: "t", deliveredIn: null }];
    first.data.threads.a.notes.marks = [{ blockId: "a1", state: "confirm", delivered: null }];
    show(first);
    expect(block("a1").querySelector(".comment")!.className).toBe("comment");
    expect(inBlock("a1").getByRole("img", { name: "Confirmed" })).toBeTruthy();

    const next = canvas(2);
    next.data.threads.a.notes.comments = [
      ...first.data.threads.a.notes.comments,
      { id: "c2", blockId: "a1", text: "new", createdAt: "t", deliveredIn: null },
    ];
    next.data.threads.a.notes.marks = [{ blockId: "a1", state: "reject", delivered: null }];
    act(() => store().setView(next));
    const cards = block("a1").querySelectorAll(".comment");
    expect([...cards].map((card) => card.className)).toEqual(["comment", "comment comment-new"]);
    expect(inBlock("a1").getByRole("img", { name: "Rejected" }).getAttribute("data-mark")).toBe("reject");
    await waitFor(() => expect(inBlock("a1").queryByRole("img", { name: "Confirmed" })).toBeNull());
    expect(inBlock("a1").getByRole("img", { name: "Rejected" }).querySelector("path")!.getAttribute("stroke")).toBe("#dc2626");
  });
});
