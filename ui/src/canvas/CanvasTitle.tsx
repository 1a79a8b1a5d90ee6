// The canvas's name in the top bar; a click edits it in place and a commit renames the canvas.
import { useEffect, useRef, useState, type KeyboardEvent } from "react";

import { canvasRename } from "../commands/commands";
import { TipButton } from "../controls/TipButton";
import { useCanvasStore } from "../state/canvasStore";
import { inComposition } from "../state/inputMethod";
import { applyView } from "../state/viewActions";

function TitleEditor({ name, onDone }: { name: string; onDone: () => void }) {
  // Enter, Escape and leaving the input can all end one edit; only the first one counts.
  const settled = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  useEffect(() => {
    input.current?.focus();
    input.current?.select();
  }, []);

  const finish = (text: string | null) => {
    if (settled.current) return;
    settled.current = true;
    onDone();
    if (text === null) return;
    const trimmed = text.trim();
    const current = useCanvasStore.getState().view?.name;
    if (trimmed !== current) void applyView(canvasRename(trimmed));
  };

  const onKeyDown = (event: KeyboardEvent<HTMLInputElement>) => {
    if (inComposition(event.nativeEvent)) return;
    if (event.key === "Enter") finish(event.currentTarget.value);
    else if (event.key === "Escape") {
      event.preventDefault();
      finish(null);
    }
  };

  return (
    <input
      className="canvas-title-input"
      aria-label="Canvas name"
      defaultValue={name}
      ref={input}
      onKeyDown={onKeyDown}
      onBlur={(event) => finish(event.currentTarget.value)}
    />
  );
}

export function CanvasTitle({ name }: { name: string }) {
  const [editing, setEditing] = useState(false);
  return (
    <h1 className="canvas-title">
      {editing ? (
        <TitleEditor name={name} onDone={() => setEditing(false)} />
      ) : (
        <TipButton className="canvas-title-button" label={name} tip="Rename canvas" onClick={() => setEditing(true)}>
          <span className="canvas-title-text">{name}</span>
        </TipButton>
      )}
    </h1>
  );
}
