// The camera in a store of its own. It changes on every frame of a pan, a zoom or a glide, and
// every change of the canvas store runs the selectors of every component that reads it (a
// hundred windows hold well over a thousand); here only the stage, the zoom label and the
// saving of the viewport listen.
import { create } from "zustand";

export interface Camera {
  x: number;
  y: number;
  zoom: number;
}

export const INITIAL_CAMERA: Camera = { x: 0, y: 0, zoom: 1 };

export interface CameraState {
  camera: Camera;
  setCamera(camera: Camera): void;
}

export const useCameraStore = create<CameraState>()((set) => ({
  camera: INITIAL_CAMERA,
  setCamera: (camera) => set({ camera }),
}));
