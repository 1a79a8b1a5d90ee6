// What a drag over the window would do; shown once drops are built.
export function DropOverlay() {
  return null;
}
