// Brings a thread's window (the element whose data-window is the thread id) into sight.
import { findByData } from "../shell/findByData";

export function bringThreadIntoView(threadId: string): void {
  findByData("data-window", threadId)?.scrollIntoView({ block: "nearest", inline: "nearest" });
}
