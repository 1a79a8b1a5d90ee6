// The messages a picture's document posts to the page; anything else is ignored.
export type PictureMessage =
  | { ramifexPicture: 1; kind: "size"; w: number; h: number; vw: number }
  | { ramifexPicture: 1; kind: "wheel"; dx: number; dy: number; mode: number; ctrl: boolean; meta: boolean; x: number; y: number }
  | { ramifexPicture: 1; kind: "gesture"; type: "gesturestart" | "gesturechange" | "gestureend"; scale: number; x: number; y: number }
  | { ramifexPicture: 1; kind: "pointerdown" }
  | { ramifexPicture: 1; kind: "escape" };

const GESTURES = new Set(["gesturestart", "gesturechange", "gestureend"]);

const finite = (value: unknown) => typeof value === "number" && Number.isFinite(value);
const bool = (value: unknown) => typeof value === "boolean";

const FIELDS: Record<PictureMessage["kind"], Record<string, (value: unknown) => boolean>> = {
  size: { w: finite, h: finite, vw: finite },
  wheel: { dx: finite, dy: finite, mode: finite, ctrl: bool, meta: bool, x: finite, y: finite },
  gesture: { type: (value) => typeof value === "string" && GESTURES.has(value), scale: finite, x: finite, y: finite },
  pointerdown: {},
  escape: {},
};

export function asPictureMessage(data: unknown): PictureMessage | null {
  if (typeof data !== "object" || data === null) return null;
  const record = data as Record<string, unknown>;
  if (record.ramifexPicture !== 1 || typeof record.kind !== "string" || !Object.hasOwn(FIELDS, record.kind)) return null;
  const fields = FIELDS[record.kind as PictureMessage["kind"]];
  for (const [name, check] of Object.entries(fields)) if (!check(record[name])) return null;
  return record as unknown as PictureMessage;
}
