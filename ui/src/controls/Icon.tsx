// The page's 16-pixel icons, drawn in the current text colour.
import type { ReactNode } from "react";

export type IconName =
  | "branch"
  | "minus"
  | "plus"
  | "corners"
  | "fourSquares"
  | "robot"
  | "tray"
  | "speechBubble"
  | "check"
  | "extract"
  | "merge"
  | "expand"
  | "collapse"
  | "chevron"
  | "grip"
  | "refresh"
  | "halfCircle"
  | "sun"
  | "moon";

const dot = (cx: number, cy: number, r: number) => <circle key={`${cx},${cy}`} cx={cx} cy={cy} r={r} fill="currentColor" stroke="none" />;
const ring = (cx: number, cy: number) => <circle key={`${cx},${cy}`} cx={cx} cy={cy} r={1.5} />;
const square = (x: number, y: number) => <rect key={`${x},${y}`} x={x} y={y} width={4.5} height={4.5} rx={1} />;

export const ICONS: Record<IconName, ReactNode> = {
  branch: [ring(4.5, 3.5), ring(4.5, 12.5), ring(11.5, 5.5), <path key="p" d="M4.5 5v6M11.5 7c0 2.6-2.4 3-5.6 4.3" />],
  minus: <path d="M3.5 8h9" />,
  plus: <path d="M8 3.5v9M3.5 8h9" />,
  corners: <path d="M2.5 6V3.5a1 1 0 0 1 1-1H6M10 2.5h2.5a1 1 0 0 1 1 1V6M13.5 10v2.5a1 1 0 0 1-1 1H10M6 13.5H3.5a1 1 0 0 1-1-1V10" />,
  fourSquares: [square(2.5, 2.5), square(9, 2.5), square(2.5, 9), square(9, 9)],
  robot: [
    <rect key="r" x={3} y={5.5} width={10} height={7.5} rx={2} />,
    <path key="p" d="M8 3.2v2.3M1.75 8.5v2.5M14.25 8.5v2.5" />,
    dot(6, 9.25, 0.9),
    dot(10, 9.25, 0.9),
    dot(8, 2.5, 0.9),
  ],
  tray: [<path key="a" d="M2.5 9h3l1 1.75h3l1-1.75h3" />, <path key="b" d="M4.2 3h7.6l1.7 6v3.5a1 1 0 0 1-1 1h-9a1 1 0 0 1-1-1V9z" />],
  speechBubble: <path d="M2.5 4a1.5 1.5 0 0 1 1.5-1.5h8A1.5 1.5 0 0 1 13.5 4v6a1.5 1.5 0 0 1-1.5 1.5H7l-3 2.5v-2.5A1.5 1.5 0 0 1 2.5 10z" />,
  check: <path d="m3.5 8.5 3 3 6-7" />,
  extract: <path d="M8 2.5v7M5 6.5l3 3 3-3M2.5 11v1.5a1 1 0 0 0 1 1h9a1 1 0 0 0 1-1V11" />,
  merge: [ring(4.5, 3.5), ring(11.5, 12.5), <path key="p" d="M4.5 5v8.5M4.5 7.5c0 3 2.5 5 5.5 5" />],
  expand: <path d="M9.5 2.5h4v4M6.5 13.5h-4v-4M13.5 2.5 9.25 6.75M2.5 13.5l4.25-4.25" />,
  collapse: <path d="M13.5 6.5h-4v-4M2.5 9.5h4v4M9.5 6.5l4-4M6.5 9.5l-4 4" />,
  chevron: <path d="m4.5 6.5 3.5 3.5 3.5-3.5" />,
  grip: [dot(6, 4, 1.1), dot(10, 4, 1.1), dot(6, 8, 1.1), dot(10, 8, 1.1), dot(6, 12, 1.1), dot(10, 12, 1.1)],
  refresh: [<path key="a" d="M13 4.5V7h-2.5M3 11.5V9h2.5" />, <path key="b" d="M12.6 7A4.75 4.75 0 0 0 4.1 5.2M3.4 9a4.75 4.75 0 0 0 8.5 1.8" />],
  halfCircle: [<circle key="c" cx={8} cy={8} r={5.5} />, <path key="h" d="M8 2.5a5.5 5.5 0 0 1 0 11z" fill="currentColor" />],
  sun: [
    <circle key="c" cx={8} cy={8} r={2.75} />,
    <path key="r" d="M8 1.5v1.5M8 13v1.5M1.5 8H3M13 8h1.5M3.4 3.4l1.06 1.06M11.54 11.54l1.06 1.06M3.4 12.6l1.06-1.06M11.54 4.46l1.06-1.06" />,
  ],
  moon: <path d="M13 9.6A5.5 5.5 0 1 1 6.4 3a4.4 4.4 0 0 0 6.6 6.6z" />,
};

export function Icon({ name }: { name: IconName }) {
  return (
    <svg
      className="icon"
      width="16"
      height="16"
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
    >
      {ICONS[name]}
    </svg>
  );
}
