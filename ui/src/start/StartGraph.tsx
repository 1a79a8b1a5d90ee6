// The start screen's backdrop: a front layer of clusters that reacts to the pointer (hover
// lights a dot and its neighbours, dots can be dragged) over a blurred back layer, both
// drifting slowly in parallax. Nothing moves while the page is hidden or reduced motion is
// asked for.
import { useEffect, useRef, useState } from "react";

import { REDUCED_MOTION_QUERY } from "../motion/useReducedMotion";
import { useResolvedTheme } from "../state/themeStore";
import { drawLayer, readColours, type GraphColours } from "./drawGraph";
import { backSeed, growBack, growFront, hitTest, randomSeed, releaseNode, resize, step, type Point } from "./graph";

export interface StartGraphProps {
  seed?: number;
  // While the settings dialog is open the graph ignores the pointer.
  inert?: boolean;
}

interface Controller {
  setInert(inert: boolean): void;
  recolour(): void;
  stop(): void;
}

const roundTenth = (value: number) => Math.round(value * 10) / 10;

// Writes a style or attribute only when its value changes: a frame that wrote the same values
// again would still cost the page a style pass.
function writer(apply: (value: string) => void): (value: string) => void {
  let last: string | null = null;
  return (value) => {
    if (value === last) return;
    last = value;
    apply(value);
  };
}

function startController(root: HTMLDivElement, back: HTMLCanvasElement, front: HTMLCanvasElement, seed: number): Controller {
  const size = () => ({ W: root.clientWidth, H: root.clientHeight });
  const { W, H } = size();
  const frontGraph = growFront(seed, W, H);
  const backGraph = growBack(backSeed(seed), W, H);
  const par = { x: 0, y: 0 };
  let hovered: number | null = null;
  let dragged: number | null = null;
  let pointer: Point | null = null;
  let frame: number | null = null;
  let inert = false;
  let colours: GraphColours = readColours(root);
  const reducedMotion = window.matchMedia(REDUCED_MOTION_QUERY);
  const halted = () => document.hidden || reducedMotion.matches;

  const fitCanvases = () => {
    const dpr = window.devicePixelRatio || 1;
    for (const [canvas, graph] of [[back, backGraph], [front, frontGraph]] as const) {
      canvas.width = Math.round(graph.W * dpr);
      canvas.height = Math.round(graph.H * dpr);
    }
  };

  const showHover = writer((value) => (root.dataset.hover = value));
  const showDragging = writer((value) => (root.dataset.dragging = value));
  const showCursor = writer((value) => (root.style.cursor = value));
  const showState = () => {
    const shown = dragged ?? hovered;
    showHover(shown === null ? "" : String(shown));
    showDragging(dragged === null ? "" : "true");
    showCursor(dragged !== null ? "grabbing" : hovered !== null ? "grab" : "");
  };

  const backContext = back.getContext("2d");
  const frontContext = front.getContext("2d");
  const backOpacity = writer((value) => (back.style.opacity = value));
  const backTransform = writer((value) => (back.style.transform = value));
  const frontTransform = writer((value) => (front.style.transform = value));
  const draw = () => {
    const dpr = window.devicePixelRatio || 1;
    backOpacity(String(colours.backOpacity));
    backTransform(`translate(${roundTenth(par.x * 0.03)}px, ${roundTenth(par.y * 0.03)}px) scale(1.04)`);
    frontTransform(`translate(${roundTenth(par.x * 0.012)}px, ${roundTenth(par.y * 0.012)}px)`);
    if (backContext) drawLayer(backContext, backGraph, dpr, colours, null, false);
    if (frontContext) drawLayer(frontContext, frontGraph, dpr, colours, dragged ?? hovered, true);
    showState();
  };

  // The pointer as the front layer sees it, which the parallax has moved.
  const effectivePointer = (): Point | null => (pointer ? { x: pointer.x - par.x * 0.012, y: pointer.y - par.y * 0.012 } : null);

  const tick = (t: number) => {
    frame = null;
    if (halted()) {
      if (par.x !== 0 || par.y !== 0) {
        par.x = 0;
        par.y = 0;
        draw();
      }
      return;
    }
    const target = pointer ? { x: frontGraph.W / 2 - pointer.x, y: frontGraph.H / 2 - pointer.y } : { x: 0, y: 0 };
    par.x += (target.x - par.x) * 0.06;
    par.y += (target.y - par.y) * 0.06;
    const at = effectivePointer();
    if (dragged === null) {
      hovered = hitTest(frontGraph, at);
      if (hovered !== null && at) {
        const node = frontGraph.nodes[hovered];
        node.x += (at.x - node.x) * 0.015;
        node.y += (at.y - node.y) * 0.015;
      }
    }
    step(frontGraph, t, at, dragged, true);
    step(backGraph, t * 0.7, null, null, true);
    draw();
    frame = requestAnimationFrame(tick);
  };

  const animate = () => {
    if (frame !== null) cancelAnimationFrame(frame);
    frame = null;
    if (halted()) tick(0);
    else frame = requestAnimationFrame(tick);
  };

  const pointerIn = (event: PointerEvent | MouseEvent): Point => {
    const box = root.getBoundingClientRect();
    return { x: event.clientX - box.left, y: event.clientY - box.top };
  };

  // Under reduced motion nothing runs per frame: input itself moves and redraws.
  const reactWithoutFrames = () => {
    if (!reducedMotion.matches) return;
    if (dragged !== null) {
      for (let i = 0; i < 3; i += 1) step(frontGraph, 0, effectivePointer(), dragged, false);
      draw();
      return;
    }
    const before = hovered;
    hovered = hitTest(frontGraph, effectivePointer());
    if (hovered !== before) draw();
  };

  const endDrag = (clearPointer: boolean) => {
    if (dragged !== null) releaseNode(frontGraph, dragged);
    dragged = null;
    if (clearPointer) {
      pointer = null;
      hovered = null;
    }
    draw();
  };

  const onMove = (event: PointerEvent) => {
    if (inert || dragged !== null) return;
    pointer = pointerIn(event);
    reactWithoutFrames();
  };
  const onDown = (event: PointerEvent) => {
    if (inert || event.button !== 0 || event.ctrlKey) return;
    pointer = pointerIn(event);
    const hit = hitTest(frontGraph, effectivePointer());
    if (hit === null) return;
    event.preventDefault();
    dragged = hit;
    hovered = hit;
    draw();
  };
  const onLeave = () => {
    if (dragged !== null) return;
    pointer = null;
    hovered = null;
    draw();
  };
  const onWindowMove = (event: PointerEvent) => {
    if (dragged === null) return;
    pointer = pointerIn(event);
    reactWithoutFrames();
  };
  const onWindowUp = (event: PointerEvent) => {
    if (dragged === null) return;
    endDrag(!root.contains(event.target as Node));
  };
  const onLost = () => endDrag(true);

  const resizeObserver = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(() => {
    const next = size();
    resize(frontGraph, next.W, next.H);
    resize(backGraph, next.W, next.H);
    fitCanvases();
    draw();
  });

  // One signal ends every listener the graph adds when it stops.
  const listening = new AbortController();
  const options = { signal: listening.signal };
  root.addEventListener("pointermove", onMove, options);
  root.addEventListener("pointerdown", onDown, options);
  root.addEventListener("pointerleave", onLeave, options);
  window.addEventListener("pointermove", onWindowMove, options);
  window.addEventListener("pointerup", onWindowUp, options);
  window.addEventListener("blur", onLost, options);
  window.addEventListener("contextmenu", onLost, options);
  document.documentElement.addEventListener("mouseleave", onLost, options);
  document.addEventListener("visibilitychange", animate, options);
  reducedMotion.addEventListener("change", animate, options);
  resizeObserver?.observe(root);

  fitCanvases();
  draw();
  animate();

  return {
    setInert: (next) => {
      inert = next;
      if (next && (dragged !== null || pointer !== null)) endDrag(true);
    },
    recolour: () => {
      colours = readColours(root);
      draw();
    },
    stop: () => {
      if (frame !== null) cancelAnimationFrame(frame);
      frame = null;
      listening.abort();
      resizeObserver?.disconnect();
    },
  };
}

export function StartGraph({ seed, inert = false }: StartGraphProps) {
  const root = useRef<HTMLDivElement>(null);
  const back = useRef<HTMLCanvasElement>(null);
  const front = useRef<HTMLCanvasElement>(null);
  const controller = useRef<Controller | null>(null);
  const [frontSeed] = useState(() => seed ?? randomSeed());
  const resolvedTheme = useResolvedTheme();

  useEffect(() => {
    const started = startController(root.current!, back.current!, front.current!, frontSeed);
    controller.current = started;
    return () => {
      started.stop();
      controller.current = null;
    };
  }, [frontSeed]);

  useEffect(() => controller.current?.setInert(inert), [inert]);
  useEffect(() => controller.current?.recolour(), [resolvedTheme]);

  return (
    <div ref={root} className="start-graph" data-start-graph="" data-hover="" data-dragging="">
      <canvas ref={back} className="start-graph-back" aria-hidden="true" />
      <canvas ref={front} className="start-graph-front" aria-hidden="true" />
    </div>
  );
}
