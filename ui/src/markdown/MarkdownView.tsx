// Markdown shown in the page; for now as plain text.
export interface MarkdownViewProps {
  md: string;
  // A reply still streaming: pictures are not run yet.
  streaming?: boolean;
  // The picture key under which pictures are held back until the user shows them.
  holdPicturesKey?: string | null;
}

export function MarkdownView({ md }: MarkdownViewProps) {
  return <div className="markdown">{md}</div>;
}
