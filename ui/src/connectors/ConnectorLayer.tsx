// The lines between windows, drawn on the stage behind them so the camera moves them for free.
// A pass measures the stage on the next frame after anything that can move a window, a block
// or a merge item; the drawing changes only when the result does.
import { useEffect, useMemo, useRef, useState } from "react";
import { flushSync } from "react-dom";

import { useCanvasStore } from "../state/canvasStore";
import { connectorEdges } from "./connectorEdges";
import { arrowHead, DOT_R, MERGE_DASH, STROKE } from "./geometry";
import { measureConnectors, serializeConnectors, type DrawnConnector } from "./measureConnectors";
import { animateNewConnectors } from "./newConnectorMotion";
import { connectorPasses } from "./passCount";
import { StageParts } from "./stageParts";

const NO_IDS: ReadonlySet<string> = new Set();

function nextFrame(run: () => void): () => void {
  if (typeof window.requestAnimationFrame === "function") {
    const frame = window.requestAnimationFrame(run);
    return () => window.cancelAnimationFrame(frame);
  }
  const timer = window.setTimeout(run, 16);
  return () => window.clearTimeout(timer);
}

export function ConnectorLayer() {
  const data = useCanvasStore((state) => state.view?.data);
  const focused = useCanvasStore((state) => state.focusedThread);
  const edges = useMemo(() => (data ? connectorEdges(data).edges : []), [data]);
  const hidden = useMemo(() => (focused ? new Set([focused]) : NO_IDS), [focused]);
  const [drawn, setDrawn] = useState<DrawnConnector[]>([]);
  const svg = useRef<SVGSVGElement>(null);
  const latest = useRef({ edges, hidden });
  latest.current = { edges, hidden };
  const pass = useRef<{ schedule(): void } | null>(null);

  useEffect(() => {
    const layer = svg.current;
    const stage = layer?.parentElement;
    if (!layer || !stage) return;
    let seen: Set<string> | null = null;
    let text: string | null = null;
    let cancel: (() => void) | null = null;
    const parts = new StageParts(stage);

    const run = () => {
      cancel = null;
      connectorPasses.count += 1;
      const { edges: current, hidden: hiddenNow } = latest.current;
      const next = measureConnectors(parts, current, hiddenNow);
      const serialized = serializeConnectors(next);
      const firstPass = seen === null;
      seen ??= new Set(current.map((edge) => edge.id));
      if (serialized === text) return;
      text = serialized;
      flushSync(() => setDrawn(next));
      if (firstPass) return;
      const fresh = next.filter((connector) => !seen!.has(connector.id));
      for (const connector of fresh) seen.add(connector.id);
      if (fresh.length === 0) return;
      const targets = new Map(
        current.flatMap((edge) => (edge.kind === "merge" ? [[edge.id, edge.target] as const] : [])),
      );
      animateNewConnectors(layer, fresh, targets);
    };
    const schedule = () => {
      cancel ??= nextFrame(run);
    };
    pass.current = { schedule };

    // The layer's own drawing and the camera on the stage element change nothing measured.
    const mutations = new MutationObserver((records) => {
      if (records.some((record) => !layer.contains(record.target) && !(record.type === "attributes" && record.target === stage))) {
        schedule();
      }
    });
    mutations.observe(stage, { subtree: true, childList: true, characterData: true, attributes: true, attributeFilter: ["style", "class"] });
    const resizes = typeof ResizeObserver === "function" ? new ResizeObserver(schedule) : null;
    resizes?.observe(stage);
    stage.addEventListener("scroll", schedule, true);
    window.addEventListener("resize", schedule);
    schedule();
    return () => {
      cancel?.();
      pass.current = null;
      parts.disconnect();
      mutations.disconnect();
      resizes?.disconnect();
      stage.removeEventListener("scroll", schedule, true);
      window.removeEventListener("resize", schedule);
    };
  }, []);

  useEffect(() => pass.current?.schedule(), [edges, hidden]);

  return (
    <svg ref={svg} className="connectors" aria-hidden="true" width="1" height="1">
      {drawn.map(({ id, kind, color, route, start }) => (
        <g key={id} data-edge={id} data-kind={kind}>
          <path d={route.d} stroke={color} strokeWidth={STROKE} fill="none" strokeLinecap="round"
            strokeDasharray={kind === "merge" ? MERGE_DASH : undefined} />
          <polygon points={arrowHead(route.tip, route.dir)} fill={color} />
          <circle className="connector-dot" cx={start.x} cy={start.y} r={DOT_R} fill={color} />
        </g>
      ))}
    </svg>
  );
}
