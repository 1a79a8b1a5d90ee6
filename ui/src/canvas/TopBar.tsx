// The bar above the canvas: the canvas's name and the way to the models and keys.
import { MODELS_AND_KEYS } from "../shell/texts";

export function TopBar({ name, onOpenSettings }: { name: string; onOpenSettings: () => void }) {
  return (
    <header className="topbar">
      <h1 className="topbar-title">{name}</h1>
      <button type="button" className="topbar-button" onClick={onOpenSettings}>
        {MODELS_AND_KEYS}
      </button>
    </header>
  );
}
