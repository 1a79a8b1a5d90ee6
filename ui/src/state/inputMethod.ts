// Whether a key belongs to an input method's composition: the Enter that confirms a conversion
// (Japanese, Chinese) must not send, save or rename. WebKit reports that Enter with keyCode 229
// and not always as composing.
export function inComposition(event: { isComposing: boolean; keyCode: number }): boolean {
  return event.isComposing || event.keyCode === 229;
}
