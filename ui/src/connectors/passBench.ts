// Measures the connector pass in the page that runs it, for the benchmark driver. While one
// thread of the open canvas streams, a delta per round: the pass (the layer's measuring and the
// text it compares) against the bare loop that measures the same elements, both timed once the
// frame after the delta has been laid out; how many passes the layer itself ran meanwhile; and
// how many it runs over a quiet second afterwards, when nothing changes. Each timed pass first
// takes in the delta's changes to the stage, as the layer's pass after the delta does.
import { useCanvasStore } from "../state/canvasStore";
import { connectorEdges } from "./connectorEdges";
import { measureConnectors, serializeConnectors } from "./measureConnectors";
import { connectorPasses } from "./passCount";
import { PART_CHANGES, StageParts } from "./stageParts";

export interface ConnectorPassBenchResult {
  connectors: number;
  // The elements a pass measures, the stage included.
  elements: number;
  passMs: number;
  bareLoopMs: number;
  deltas: number;
  passesWhileStreaming: number;
  quietPasses: number;
}

const nextFrame = () => new Promise<number>((resolve) => requestAnimationFrame(resolve));
const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

export async function benchConnectorPass(streamingThread: string, rounds: number, repeats = 10): Promise<ConnectorPassBenchResult> {
  const stage = document.querySelector("[data-canvas-stage]");
  const { view, focusedThread, appendDelta } = useCanvasStore.getState();
  if (!stage || !view) throw new Error("No canvas is open.");
  const edges = connectorEdges(view.data).edges;
  const hidden: ReadonlySet<string> = new Set(focusedThread ? [focusedThread] : []);

  const parts = new StageParts(stage);
  let changes: MutationRecord[] = [];
  const changeWatch = new MutationObserver((records) => changes.push(...records));
  changeWatch.observe(stage, PART_CHANGES);

  // Whatever the loops read goes into the sum, so that none of it can be left out.
  let sink = 0;
  let connectors = 0;
  const pass = () => {
    parts.note(changes);
    const drawn = measureConnectors(parts, edges, hidden);
    connectors = drawn.length;
    sink += serializeConnectors(drawn).length;
  };
  const bareLoop = (elements: Element[]) => {
    for (const element of elements) {
      const rect = element.getBoundingClientRect();
      sink += rect.left + rect.top + rect.right + rect.bottom;
    }
  };
  // The clock moves in coarse steps: each side runs several times in a row per round.
  const timed = (run: () => void) => {
    const started = performance.now();
    for (let index = 0; index < repeats; index += 1) run();
    return (performance.now() - started) / repeats;
  };

  let passMs = 0;
  let bareLoopMs = 0;
  let elements: Element[] = [];
  const passesBefore = connectorPasses.count;
  for (let round = 0; round < rounds; round += 1) {
    changeWatch.takeRecords();
    changes = [];
    appendDelta(streamingThread, `Step ${round} of the plan keeps **the budget** in view and checks \`costs\` twice.\n\n`);
    // The bubble shows the text on the next frame and the layer measures on the one after.
    for (let frame = 0; frame < 3; frame += 1) await nextFrame();
    changes.push(...changeWatch.takeRecords());
    elements = [];
    measureConnectors(parts, edges, hidden, (element) => {
      elements.push(element);
      return element.getBoundingClientRect();
    });
    // Taking turns at going first keeps whatever a frame leaves behind off one side.
    const measured = elements;
    if (round % 2 === 0) {
      passMs += timed(pass);
      bareLoopMs += timed(() => bareLoop(measured));
    } else {
      bareLoopMs += timed(() => bareLoop(measured));
      passMs += timed(pass);
    }
  }
  const passesWhileStreaming = connectorPasses.count - passesBefore;
  changeWatch.disconnect();
  parts.disconnect();

  await pause(500);
  const quietFrom = connectorPasses.count;
  await pause(1000);
  const quietPasses = connectorPasses.count - quietFrom;

  return {
    connectors: connectors + (sink < 0 ? 1 : 0),
    elements: elements.length,
    passMs: passMs / rounds,
    bareLoopMs: bareLoopMs / rounds,
    deltas: rounds,
    passesWhileStreaming,
    quietPasses,
  };
}
