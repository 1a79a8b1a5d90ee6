// jsdom has no 2D canvas: a context that draws nothing and counts the fills and strokes, so
// components that draw can be mounted and their drawing told apart.
export interface FakeContext2D {
  fills: { style: string; alpha: number }[];
  strokes: { style: string; alpha: number; width: number }[];
}

export function installFakeCanvas(): void {
  const contexts = new WeakMap<HTMLCanvasElement, CanvasRenderingContext2D & FakeContext2D>();
  HTMLCanvasElement.prototype.getContext = function getContext(this: HTMLCanvasElement) {
    let context = contexts.get(this);
    if (!context) {
      const made = {
        fills: [] as FakeContext2D["fills"],
        strokes: [] as FakeContext2D["strokes"],
        fillStyle: "",
        strokeStyle: "",
        globalAlpha: 1,
        lineWidth: 1,
        setTransform() {},
        clearRect() {
          made.fills = [];
          made.strokes = [];
        },
        beginPath() {},
        moveTo() {},
        lineTo() {},
        arc() {},
        fill() {
          made.fills.push({ style: made.fillStyle, alpha: made.globalAlpha });
        },
        stroke() {
          made.strokes.push({ style: made.strokeStyle, alpha: made.globalAlpha, width: made.lineWidth });
        },
      };
      context = made as unknown as CanvasRenderingContext2D & FakeContext2D;
      contexts.set(this, context);
    }
    return context;
  } as typeof HTMLCanvasElement.prototype.getContext;
}
