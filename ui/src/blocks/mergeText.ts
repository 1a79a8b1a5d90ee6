// How merged turns name their documents and attachments.

const DOCUMENT_PREFIX = 'Document "';

// A context label of the form Document "name" (…) names the document; the name runs to the
// first later quotation mark that ends the label or is followed by " (". Other labels are
// names themselves.
export function documentName(label: string): string {
  if (!label.startsWith(DOCUMENT_PREFIX)) return label;
  const rest = label.slice(DOCUMENT_PREFIX.length);
  for (let at = rest.indexOf('"'); at !== -1; at = rest.indexOf('"', at + 1)) {
    const after = rest.slice(at + 1);
    if (after === "" || after.startsWith(" (")) return rest.slice(0, at);
  }
  return label;
}

// An attachment marker is U+0001 "att:" id ":" file name U+0001.
const MARKER = /\u0001att:[^:\u0001]*:([^\u0001]*)\u0001/g;

export function showAttachmentMarkers(text: string): string {
  return text.replace(MARKER, (_marker, name: string) => `📎 ${name}`);
}
