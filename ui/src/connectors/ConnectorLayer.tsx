// The lines from each branch's anchor block to its window; drawn once threads branch.
export function ConnectorLayer() {
  return null;
}
