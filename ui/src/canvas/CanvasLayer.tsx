// The open canvas's plane: the viewport that takes the user's pans and zooms, and the stage
// that carries the connectors and one window per thread under the camera. Made anew for
// every opened canvas. The windows come once the canvas's own camera is in place: until then
// the camera is the one of the canvas shown before, and windows painted under it would jump.
import { useEffect, useLayoutEffect, useRef, useState } from "react";

import { ConnectorLayer } from "../connectors/ConnectorLayer";
import type { Frame } from "../records/records";
import { setViewportSize, stopCameraTween } from "../state/cameraMotion";
import { keepCanvasCamera } from "../state/cameraPersistence";
import { useCameraStore, type Camera } from "../state/cameraStore";
import { useCanvasStore } from "../state/canvasStore";
import { standaloneThreads, windowFrames } from "../state/layout";
import { threadTree } from "../state/threadTree";
import { ThreadWindow } from "./ThreadWindow";
import { installKeyboardReveal } from "./keyboardReveal";
import { useWindowsInTurn } from "./useWindowsInTurn";
import { installViewportInput } from "./viewportInput";
import { installWindowsInView } from "./windowsInView";

// A pan is one style write: the origin goes on once and the zoom mark only when the zoom
// changes (a written attribute costs the page a style check even when its value stays).
function applyCamera(stage: HTMLElement, camera: Camera, previous: Camera | null): void {
  stage.style.transform = `translate(${camera.x}px, ${camera.y}px) scale(${camera.zoom})`;
  if (!previous) stage.style.transformOrigin = "0 0";
  if (previous?.zoom !== camera.zoom) stage.setAttribute("data-zoom", String(camera.zoom));
}

export function CanvasLayer() {
  const viewportRef = useRef<HTMLDivElement>(null);
  const stageRef = useRef<HTMLDivElement>(null);
  // The threads present when this canvas opened: their windows arrive without an animation.
  const [remembered] = useState(() => new Set(Object.keys(useCanvasStore.getState().view?.data.threads ?? {})));

  useLayoutEffect(() => {
    const stage = stageRef.current!;
    applyCamera(stage, useCameraStore.getState().camera, null);
    return useCameraStore.subscribe((state, previous) => {
      if (state.camera !== previous.camera) applyCamera(stage, state.camera, previous.camera);
    });
  }, []);

  useLayoutEffect(() => {
    const viewport = viewportRef.current!;
    const inView = installWindowsInView(stageRef.current!);
    const measure = () => {
      setViewportSize({ w: viewport.clientWidth, h: viewport.clientHeight });
      inView.refresh();
    };
    measure();
    const observer = typeof ResizeObserver === "function" ? new ResizeObserver(measure) : null;
    observer?.observe(viewport);
    const removeInput = installViewportInput(viewport, stageRef.current!);
    const removeReveal = installKeyboardReveal(viewport);
    return () => {
      observer?.disconnect();
      inView.remove();
      removeInput();
      removeReveal();
      stopCameraTween();
      setViewportSize({ w: 0, h: 0 });
    };
  }, []);

  const [cameraPlaced, setCameraPlaced] = useState(false);
  useEffect(() => keepCanvasCamera(() => setCameraPlaced(true)), []);

  return (
    <div ref={viewportRef} className="canvas-viewport" data-canvas-viewport="">
      <div ref={stageRef} className="stage" data-canvas-stage="">
        <ConnectorLayer />
        {cameraPlaced && <StageWindows remembered={remembered} />}
      </div>
    </div>
  );
}

function StageWindows({ remembered }: { remembered: Set<string> }) {
  const view = useCanvasStore((state) => state.view);
  const nodes = view ? threadTree(view.data) : [];
  const frames = view ? windowFrames(view.data) : new Map<string, Frame>();
  const standalone = view ? standaloneThreads(view.data) : new Set<string>();
  const windowIn = useWindowsInTurn(nodes.map((node) => node.thread.id), frames);
  return nodes.filter((node) => windowIn(node.thread.id)).map((node) => (
    <ThreadWindow
      key={node.thread.id}
      node={node}
      nodes={nodes}
      frame={frames.get(node.thread.id) ?? null}
      standalone={standalone.has(node.thread.id)}
      collapsed={view?.data.manifest.ui[node.thread.id]?.collapsed === true}
      remembered={remembered}
    />
  ));
}
