// The world point under a point of the canvas viewport, for a camera {x, y, zoom}.
import type { Camera } from "../../shell/canvasRules";

export function screenToWorld(camera: Camera, point: { x: number; y: number }): { x: number; y: number } {
  return { x: (point.x - camera.x) / camera.zoom, y: (point.y - camera.y) / camera.zoom };
}
