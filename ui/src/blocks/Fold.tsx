// A box under a block that grows open when it appears and folds away when it goes; boxes
// already there when the block's notes first show stay still (the presence around them is
// told not to animate its first children).
import { motion } from "motion/react";
import { useState, type ReactNode } from "react";

import { useReducedMotion } from "../motion/useReducedMotion";

export function Fold({ kind, children }: { kind: "comment" | "editor"; children: ReactNode }) {
  const reduced = useReducedMotion();
  const [open, setOpen] = useState(false);
  const full = { duration: 0.2, ease: "easeOut" } as const;
  const fade = { duration: 0.12, ease: "linear" } as const;
  return (
    <motion.div
      className="fold"
      data-fold={kind}
      style={{ overflow: open ? "visible" : "hidden" }}
      initial={reduced ? { opacity: 0 } : { height: 0, opacity: 0 }}
      animate={{ height: "auto", opacity: 1 }}
      exit={
        reduced
          ? { opacity: 0, height: 0, transition: { opacity: fade, height: { delay: 0.12, duration: 0 } } }
          : { height: 0, opacity: 0, transition: { duration: 0.2, ease: "easeIn" } }
      }
      transition={reduced ? fade : full}
      onAnimationStart={() => setOpen(false)}
      onAnimationComplete={() => setOpen(true)}
    >
      {children}
    </motion.div>
  );
}
