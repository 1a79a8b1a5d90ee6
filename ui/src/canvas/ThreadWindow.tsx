// One thread's window on the canvas stage: placed by its frame, stacked by the z-order,
// moved by its grip and resized by its corner.
import { motion, type Transition } from "motion/react";
import { memo, useEffect, useState } from "react";

import { useFocusReturn } from "../focus/focusReturn";
import { effects, motionPreset, toMotionTransition } from "../motion/presets";
import { useReducedMotion } from "../motion/useReducedMotion";
import type { Frame } from "../records/records";
import { useCanvasStore } from "../state/canvasStore";
import { decideEntrance, entrancePoses, type Entrance } from "../state/entrance";
import { enterFocus } from "../state/focusStore";
import { CARD_H } from "../state/layout";
import type { ThreadNode } from "../state/threadNode";
import { ThreadView } from "../thread/ThreadView";
import { useWindowDrag } from "./useWindowDrag";

export const FOCUS_PLACEHOLDER_TEXT = "Shown in focus view";
const REDUCED_FADE_S = 0.12;
const AT_ONCE = { duration: 0 };

export interface ThreadWindowProps {
  node: ThreadNode;
  nodes: ThreadNode[];
  frame: Frame | null;
  standalone: boolean;
  collapsed: boolean;
  // The ids the canvas layer remembers; null when the window mounts without that memory.
  remembered: Set<string> | null;
}

function heightTransition(collapsed: boolean, dragging: boolean, reduced: boolean): Transition {
  if (dragging) return AT_ONCE;
  if (collapsed) return reduced ? { duration: 0, delay: REDUCED_FADE_S } : toMotionTransition(motionPreset("collapse", false));
  return reduced ? AT_ONCE : toMotionTransition(motionPreset("expand", false));
}

function ThreadWindowView({ node, nodes, frame, standalone, collapsed, remembered }: ThreadWindowProps) {
  const threadId = node.thread.id;
  const reduced = useReducedMotion();
  const frontIndex = useCanvasStore((state) => state.front.indexOf(threadId));
  const gliding = useCanvasStore((state) => state.gliding);
  const inFocus = useCanvasStore((state) => state.focusedThread === threadId);
  const { shown, dragging, startDrag } = useWindowDrag(threadId, frame);
  const [entrance] = useState<Entrance>(() => decideEntrance(node, nodes, remembered, reduced));
  useFocusReturn(threadId);
  useEffect(() => {
    remembered?.add(threadId);
  }, [remembered, threadId]);

  if (!shown) return null;
  const glides = gliding && !dragging && !reduced;
  const glide = glides ? toMotionTransition(effects.tidy) : AT_ONCE;
  const preset = entrance.name === "none" ? null : motionPreset(entrance.name, reduced);
  const poses = preset ? entrancePoses(preset) : null;

  return (
    <motion.div
      className="window"
      data-window={threadId}
      data-standalone={standalone ? "" : undefined}
      data-collapsed={collapsed ? "" : undefined}
      data-enter={entrance.name}
      data-enter-delay={entrance.delay}
      data-glide={glides ? 400 : 0}
      style={{ width: shown.w, zIndex: 2 + frontIndex }}
      initial={false}
      animate={{ x: shown.x, y: shown.y, height: collapsed ? CARD_H : shown.h }}
      transition={{ x: glide, y: glide, height: heightTransition(collapsed, dragging, reduced) }}
      onPointerDownCapture={() => useCanvasStore.getState().bringToFront(threadId)}
    >
      <motion.div
        className="window-chrome"
        data-window-chrome=""
        initial={poses ? poses.from : false}
        animate={poses ? poses.to : undefined}
        transition={preset ? { ...toMotionTransition(preset), delay: entrance.delay / 1000 } : undefined}
      >
        {inFocus ? (
          <div className="focus-placeholder" data-focus-placeholder={threadId}>
            {FOCUS_PLACEHOLDER_TEXT}
          </div>
        ) : (
          <ThreadView
            node={node}
            standalone={standalone}
            inFocus={false}
            onFocusToggle={() => enterFocus(threadId)}
            onGripPointerDown={(event) => startDrag(event, "move")}
          />
        )}
      </motion.div>
      {!collapsed && !inFocus && (
        <div className="window-resize" aria-label="Resize window" onPointerDown={(event) => startDrag(event, "resize")} />
      )}
    </motion.div>
  );
}

export const ThreadWindow = memo(ThreadWindowView);
