// The list of the canvas's threads beside it; shown once the map is built.
export function ThreadMap() {
  return null;
}
