// The shapes of connectors in world units: the route between two windows, its rounded path
// text and length, and the arrow head.

export const LANE_GAP = 14;
export const LANE_STEP = 6;
export const RADIUS = 8;
export const ARROW_LEN = 9;
export const ARROW_W = 8;
export const STROKE = 2;
export const DOT_R = 4;
export const STUB = 16;
export const PIN_INSET = 8;

export const MERGE_COLOR = "#8b5cf6";
export const MERGE_DASH = "6 5";

export interface Point {
  x: number;
  y: number;
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface Route {
  d: string;
  tip: Point;
  dir: Point;
  length: number;
  start: Point;
}

const EPSILON = 1e-9;
const CURVE_CHORDS = 32;

// Two decimals, shortest form; a rounded -0 is written 0.
export function formatNumber(value: number): string {
  return String(Math.round(value * 100) / 100 + 0);
}

export const formatPoint = (point: Point) => `${formatNumber(point.x)},${formatNumber(point.y)}`;

const distance = (a: Point, b: Point) => Math.hypot(b.x - a.x, b.y - a.y);
const toward = (from: Point, to: Point, length: number): Point => {
  const whole = distance(from, to);
  return { x: from.x + ((to.x - from.x) / whole) * length, y: from.y + ((to.y - from.y) / whole) * length };
};

function corners(points: Point[]): Point[] {
  const distinct = points.filter((point, index) => index === 0 || distance(points[index - 1], point) >= EPSILON);
  const kept: Point[] = [distinct[0]];
  for (let index = 1; index < distinct.length - 1; index += 1) {
    const last = kept.at(-1)!;
    const point = distinct[index];
    const next = distinct[index + 1];
    const cross = (point.x - last.x) * (next.y - point.y) - (point.y - last.y) * (next.x - point.x);
    if (Math.abs(cross) > EPSILON) kept.push(point);
  }
  if (distinct.length > 1) kept.push(distinct.at(-1)!);
  return kept;
}

function curveLength(from: Point, control: Point, to: Point): number {
  let length = 0;
  let previous = from;
  for (let step = 1; step <= CURVE_CHORDS; step += 1) {
    const t = step / CURVE_CHORDS;
    const u = 1 - t;
    const point = {
      x: u * u * from.x + 2 * u * t * control.x + t * t * to.x,
      y: u * u * from.y + 2 * u * t * control.y + t * t * to.y,
    };
    length += distance(previous, point);
    previous = point;
  }
  return length;
}

// A polyline with its corners rounded by quadratic curves of radius up to 8, each at most half
// of either segment it joins.
export function roundedPath(points: Point[]): { d: string; length: number } {
  if (points.length === 0) return { d: "", length: 0 };
  const kept = corners(points);
  let d = `M${formatPoint(kept[0])}`;
  let length = 0;
  let at = kept[0];
  for (let index = 1; index < kept.length - 1; index += 1) {
    const before = kept[index - 1];
    const corner = kept[index];
    const after = kept[index + 1];
    const r = Math.min(RADIUS, distance(before, corner) / 2, distance(corner, after) / 2);
    const entry = toward(corner, before, r);
    const exit = toward(corner, after, r);
    d += ` L${formatPoint(entry)} Q${formatPoint(corner)} ${formatPoint(exit)}`;
    length += distance(at, entry) + curveLength(entry, corner, exit);
    at = exit;
  }
  const last = kept.at(-1)!;
  d += ` L${formatPoint(last)}`;
  length += distance(at, last);
  return { d, length };
}

// Straight across when the windows stand apart by two stubs; otherwise out of A's right edge,
// down a lane right of both windows, and into B's right edge.
export function routeConnector(a: Box, b: Box, ys: number, ye: number, lane: number): Route {
  let start: Point;
  let end: Point;
  let runX: number;
  let dir: Point;
  if (b.left >= a.right + 2 * STUB) {
    start = { x: a.right, y: ys };
    end = { x: b.left, y: ye };
    runX = (a.right + b.left) / 2;
    dir = { x: 1, y: 0 };
  } else if (b.right <= a.left - 2 * STUB) {
    start = { x: a.left, y: ys };
    end = { x: b.right, y: ye };
    runX = (a.left + b.right) / 2;
    dir = { x: -1, y: 0 };
  } else {
    start = { x: a.right, y: ys };
    end = { x: b.right, y: ye };
    runX = Math.max(a.right, b.right) + LANE_GAP + lane * LANE_STEP;
    dir = { x: -1, y: 0 };
  }
  const base = { x: end.x - dir.x * ARROW_LEN, y: end.y - dir.y * ARROW_LEN };
  const { d, length } = roundedPath([start, { x: runX, y: ys }, { x: runX, y: ye }, base]);
  return { d, tip: end, dir, length, start };
}

export function arrowHead(tip: Point, dir: Point): string {
  const base = { x: tip.x - dir.x * ARROW_LEN, y: tip.y - dir.y * ARROW_LEN };
  const half = ARROW_W / 2;
  const sides = [
    { x: base.x - dir.y * half, y: base.y + dir.x * half },
    { x: base.x + dir.y * half, y: base.y - dir.x * half },
  ].sort((p, q) => p.x - q.x || p.y - q.y);
  return [tip, ...sides].map(formatPoint).join(" ");
}
