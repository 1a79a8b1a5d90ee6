// One thread enlarged over the canvas; shown once focus mode is built.
export function FocusOverlay() {
  return null;
}
