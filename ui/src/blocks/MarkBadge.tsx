// The confirm or reject mark beside a block. A new mark is stamped in; one that goes shrinks
// away (its exit is played by the presence around it, keyed by the state).
import { motion } from "motion/react";
import { useEffect, useRef } from "react";

import { stampMark } from "../motion/animations";
import { effects, motionPreset } from "../motion/presets";
import { useReducedMotion } from "../motion/useReducedMotion";
import type { MarkState } from "../records/records";

export interface MarkBadgeProps {
  state: MarkState;
  fresh: boolean;
}

const LOOK: Record<MarkState, { label: string; stroke: string; color: string }> = {
  confirm: { label: "Confirmed", stroke: "M3.5 8.5 L6.5 11.5 L12.5 4.5", color: "#16a34a" },
  reject: { label: "Rejected", stroke: "M4.5 4.5 L11.5 11.5 M11.5 4.5 L4.5 11.5", color: "#dc2626" },
};

export function MarkBadge({ state, fresh }: MarkBadgeProps) {
  const reduced = useReducedMotion();
  const badge = useRef<SVGSVGElement>(null);
  const stroke = useRef<SVGPathElement>(null);
  const look = LOOK[state];

  useEffect(() => {
    if (!fresh || !badge.current) return;
    // The reduced preset is a fade, which the stamp plays instead.
    const abort = new AbortController();
    void stampMark(badge.current, stroke.current, motionPreset("confirm", reduced), effects.confirmStroke.duration, abort.signal);
    return () => abort.abort();
    // The stamp plays once, when the badge appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  return (
    <motion.svg
      ref={badge}
      className="mark-badge"
      data-mark={state}
      role="img"
      aria-label={look.label}
      width="14"
      height="14"
      viewBox="0 0 16 16"
      fill="none"
      exit={reduced ? { opacity: 0, transition: { duration: 0.12, ease: "linear" } } : { opacity: 0, scale: 0.4, transition: { duration: 0.16, ease: "easeIn" } }}
    >
      <path ref={stroke} d={look.stroke} stroke={look.color} strokeWidth={2.4} strokeLinecap="round"
        strokeLinejoin="round" pathLength={1} strokeDasharray="1" />
    </motion.svg>
  );
}
