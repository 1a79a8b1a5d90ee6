// The shelf beside the canvas; shown once it is built.
export function Shelf() {
  return null;
}
