// The side panel that lists every thread as a tree; a row flies the camera to its window.
import { motion } from "motion/react";
import { useMemo, useRef } from "react";

import { motionPreset, toMotionTransition } from "../motion/presets";
import { useReducedMotion } from "../motion/useReducedMotion";
import { useCanvasStore } from "../state/canvasStore";
import { entrancePoses } from "../state/entrance";
import { jumpToThread } from "./jumpToThread";
import { dotX, mapBrackets, mapRails, mapRows, MAP_DOT_R, ROW_H, type ThreadRow } from "./mapRows";

const MAP_W = 220;

function MapThreadRow({ row, index, entering, current }: { row: ThreadRow; index: number; entering: boolean; current: boolean }) {
  const status = useCanvasStore((state) =>
    state.view?.busy.includes(row.id) ? "replying" : row.id in state.errors ? "error" : null,
  );
  const reduced = useReducedMotion();
  const x = dotX(row.depth);
  const preset = motionPreset("branch", reduced);
  return (
    <motion.button
      type="button"
      className="map-row"
      data-map-row={row.id}
      data-enter={entering ? "branch" : "none"}
      aria-current={current ? "true" : undefined}
      style={{ top: index * ROW_H, height: ROW_H, paddingLeft: x + MAP_DOT_R + 6 }}
      initial={entering ? entrancePoses(preset).from : false}
      animate={entrancePoses(preset).to}
      transition={toMotionTransition(preset)}
      onClick={() => jumpToThread(row.id)}
    >
      <span className="map-dot" style={{ left: x - MAP_DOT_R, background: row.color }} />
      <span className="map-name" style={{ fontWeight: row.depth === 0 ? 600 : 400 }}>{row.name}</span>
      {status && <span className={`map-status ${status}`}>{status}</span>}
      {row.mergedSource && <span className="map-merged">⇢ merged</span>}
    </motion.button>
  );
}

function MapPanel() {
  const data = useCanvasStore((state) => state.view?.data);
  const current = useCanvasStore((state) => state.front.at(-1) ?? null);
  const rows = useMemo(() => (data ? mapRows(data) : []), [data]);
  const lines = useMemo(() => ({ ...mapRails(rows), brackets: mapBrackets(rows) }), [rows]);
  // Rows there when the map opened stand still; later ones enter.
  const known = useRef<ReadonlySet<string> | null>(null);
  known.current ??= new Set(rows.flatMap((row) => (row.kind === "thread" ? [row.id] : [])));

  const height = rows.length * ROW_H;
  return (
    <aside className="thread-map" aria-label="Thread map" data-drop-ignore="">
      <div className="map-label">Map</div>
      <div className="map-list" style={{ height }}>
        <svg className="map-rails" width={MAP_W} height={height} aria-hidden="true">
          {lines.rails.map((line) => (
            <path key={`rail ${line.d}`} d={line.d} stroke={line.color} strokeWidth={2} fill="none" />
          ))}
          {lines.elbows.map((line) => (
            <path key={`elbow ${line.d}`} d={line.d} stroke={line.color} strokeWidth={2} fill="none" />
          ))}
          {lines.brackets.map((d) => (
            <path key={`bracket ${d}`} className="map-bracket" d={d} fill="none" />
          ))}
        </svg>
        {rows.map((row, index) =>
          row.kind === "heading" ? (
            <div key={`heading ${row.label}`} className="map-heading" style={{ top: index * ROW_H, height: ROW_H }}>
              {row.label}
            </div>
          ) : (
            <MapThreadRow key={row.id} row={row} index={index} entering={!known.current!.has(row.id)}
              current={row.id === current} />
          ),
        )}
      </div>
    </aside>
  );
}

export function ThreadMap() {
  const open = useCanvasStore((state) => state.mapOpen && state.view !== null);
  return open ? <MapPanel /> : null;
}
