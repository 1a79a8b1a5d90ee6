// The copy of the drafts and the comment editor that the shell keeps for a page it reloads.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { nativeBridge } from "../src/bridge/nativeBridge";
import { useCanvasStore } from "../src/state/canvasStore";
import { MIRROR_EVERY_MS, mirrorPlace } from "../src/state/placeMirror";
import { installFakeNative } from "./harness";

describe("the mirrored place", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    installFakeNative();
  });
  afterEach(() => vi.useRealTimers());

  it("goes out at once, then at most once a second with the newest place, and only on change", async () => {
    const sent = vi.spyOn(nativeBridge(), "mirrorPlace").mockResolvedValue();
    const stop = mirrorPlace();
    const store = useCanvasStore.getState();

    store.setDraft("composer:t_a", "H");
    await vi.advanceTimersByTimeAsync(0);
    expect(sent.mock.calls).toEqual([[{ "composer:t_a": "H" }, null]]);

    store.setDraft("composer:t_a", "He");
    store.setCommenting({ threadId: "t_a", blockId: "b_1" });
    store.setDraft("comment:t_a:b_1", "a note");
    await vi.advanceTimersByTimeAsync(MIRROR_EVERY_MS - 1);
    expect(sent).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent.mock.calls[1]).toEqual([{ "composer:t_a": "He", "comment:t_a:b_1": "a note" }, { threadId: "t_a", blockId: "b_1" }]);

    store.setBanner("not part of the place");
    await vi.advanceTimersByTimeAsync(5 * MIRROR_EVERY_MS);
    expect(sent).toHaveBeenCalledTimes(2);
    stop();
  });

  it("sends nothing after it stopped, and a refusal changes nothing on the page", async () => {
    const sent = vi.spyOn(nativeBridge(), "mirrorPlace").mockRejectedValue("Command shell:mirror_place not found");
    const stop = mirrorPlace();
    useCanvasStore.getState().setDraft("composer:t_a", "kept on the page");
    await vi.advanceTimersByTimeAsync(0);
    useCanvasStore.getState().setDraft("composer:t_a", "waiting");
    stop();
    await vi.advanceTimersByTimeAsync(5 * MIRROR_EVERY_MS);
    expect(sent).toHaveBeenCalledTimes(1);
    expect(useCanvasStore.getState().drafts).toEqual({ "composer:t_a": "waiting" });
  });
});
