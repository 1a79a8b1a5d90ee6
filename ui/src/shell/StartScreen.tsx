// The screen shown while no canvas is open.
export function StartScreen() {
  return <main className="start" />;
}
