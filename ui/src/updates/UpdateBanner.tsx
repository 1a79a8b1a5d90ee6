// The notice of a downloaded update; shown once updates are built.
export function UpdateBanner() {
  return null;
}
