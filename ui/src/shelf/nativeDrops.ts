// Files dragged from the desktop: the shell reports enter, over, drop and leave in physical
// pixels; the page follows the pointer with the hover and routes the drop.
import type { DragDropEvent, Position } from "../bridge/nativeBridge";
import { useCanvasStore } from "../state/canvasStore";
import { isSeedKind, kindOfPath } from "../state/fileKinds";
import { routeDrop } from "./dropActions";
import { NO_HOVER, useDropStore, type Point } from "./dropStore";
import { hitTestDrop, isOverShelfTarget } from "./hitTestDrop";

// How long a drag rests on the Artifacts button before the shelf opens.
export const SHELF_SPRING_MS = 500;

function toCss(position: Position | undefined): Point {
  if (!position) return { x: -1, y: -1 };
  const ratio = window.devicePixelRatio || 1;
  return { x: position.x / ratio, y: position.y / ratio };
}

export interface NativeDropHandler {
  handle(event: DragDropEvent): void;
  dispose(): void;
}

export function createNativeDropHandler(): NativeDropHandler {
  let lastPaths: string[] = [];
  let spring: ReturnType<typeof setTimeout> | null = null;
  const hover = useDropStore.getState().setHover;

  const stopSpring = () => {
    if (spring !== null) clearTimeout(spring);
    spring = null;
  };

  const follow = (point: Point) => {
    hover(hitTestDrop(point.x, point.y));
    if (!isOverShelfTarget(point.x, point.y)) {
      stopSpring();
      return;
    }
    if (spring !== null || useCanvasStore.getState().railOpen) return;
    spring = setTimeout(() => {
      spring = null;
      useCanvasStore.getState().setRailOpen(true);
    }, SHELF_SPRING_MS);
  };

  return {
    handle(event) {
      switch (event.type) {
        case "enter":
          if (event.paths?.length) lastPaths = event.paths;
          follow(toCss(event.position));
          return;
        case "over":
          follow(toCss(event.position));
          return;
        case "leave":
          stopSpring();
          hover(NO_HOVER);
          return;
        case "drop": {
          stopSpring();
          hover(NO_HOVER);
          if (event.paths?.length) lastPaths = event.paths;
          const paths = lastPaths;
          if (paths.length === 0) return;
          const point = toCss(event.position);
          const ask = paths.length === 1 && isSeedKind(kindOfPath(paths[0]));
          void routeDrop({ paths }, hitTestDrop(point.x, point.y), point, ask);
        }
      }
    },
    dispose() {
      stopSpring();
      hover(NO_HOVER);
    },
  };
}
