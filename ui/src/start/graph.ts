// The start screen's network of dots: layers grown from a seed (the same seed gives the same
// layer, draw for draw) and a small force simulation that keeps them drifting.

export interface GraphNode {
  x: number;
  y: number;
  vx: number;
  vy: number;
  ax: number;
  ay: number;
  hub: boolean;
  deg: number;
  ph: number;
  nb: Set<number>;
  r: number;
  dir: number;
  wob: number;
}

export type Edge = [a: number, b: number, rest: number];

export interface Graph {
  nodes: GraphNode[];
  edges: Edge[];
  W: number;
  H: number;
  // Per hub, its cluster's node indices, the hub first; loose hubs belong to none.
  clusters: number[][];
}

export interface Point {
  x: number;
  y: number;
}

export type Rnd = () => number;

const TURN = 6.283;
const REPEL_RANGE = 160;
const REPEL_RANGE_SQ = REPEL_RANGE * REPEL_RANGE;
const EDGE_MARGIN = 16;
const MAX_SPEED = 4;
const SETTLE_STEPS = 260;
const DEFAULT_W = 1280;
const DEFAULT_H = 800;

// A uniform number in [0, 1) per call; the same seed gives the same sequence.
export function mulberry32(seed: number): Rnd {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

export function backSeed(frontSeed: number): number {
  return (Math.imul(frontSeed >>> 0, 31) + 5) >>> 0;
}

export function randomSeed(): number {
  return crypto.getRandomValues(new Uint32Array(1))[0];
}

interface LayerKind {
  front: boolean;
  hubs: [number, number][];
  extraLinks(rnd: Rnd): number;
  scale: number;
  looseHubs(rnd: Rnd): number;
  crossLinks(rnd: Rnd): number;
  base: number;
  k: number;
}

// The front ring leaves the middle free for the start panel.
const FRONT: LayerKind = {
  front: true,
  hubs: [[0.13, 0.2], [0.4, 0.13], [0.7, 0.16], [0.88, 0.4], [0.85, 0.78], [0.57, 0.87], [0.25, 0.83], [0.09, 0.55]],
  extraLinks: (rnd) => 1 + Math.floor(rnd() * 3),
  scale: 1,
  looseHubs: (rnd) => 3 + Math.floor(rnd() * 4),
  crossLinks: (rnd) => 3 + Math.floor(rnd() * 6),
  base: 2.2,
  k: 1.55,
};

const BACK: LayerKind = {
  front: false,
  hubs: [[0.22, 0.32], [0.5, 0.48], [0.78, 0.28], [0.66, 0.72], [0.3, 0.7], [0.94, 0.62], [0.05, 0.12]],
  extraLinks: (rnd) => Math.floor(rnd() * 2),
  scale: 0.6,
  looseHubs: (rnd) => 1 + Math.floor(rnd() * 3),
  crossLinks: (rnd) => 1 + Math.floor(rnd() * 3),
  base: 3,
  k: 1.8,
};

const CLUSTER_KINDS = ["star", "tree", "tree", "chain", "sparse", "tree"] as const;

// Inside the start panel's area a front loose hub would sit behind the panel.
export function inPanelArea(fx: number, fy: number): boolean {
  return fx > 0.3 && fx < 0.7 && fy > 0.25 && fy < 0.75;
}

const distance = (a: Point, b: Point) => {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  return Math.sqrt(dx * dx + dy * dy);
};

function grow(kind: LayerKind, seed: number, width: number, height: number): Graph {
  const W = width > 0 ? width : DEFAULT_W;
  const H = height > 0 ? height : DEFAULT_H;
  const rnd = mulberry32(seed);
  const graph: Graph = { nodes: [], edges: [], W, H, clusters: [] };

  const addNode = (x: number, y: number, hub: boolean): number => {
    const ph = rnd() * TURN;
    const dir = rnd() * TURN;
    const wob = (rnd() - 0.5) * 0.8;
    graph.nodes.push({ x, y, vx: 0, vy: 0, ax: x, ay: y, hub, deg: 0, ph, nb: new Set(), r: 0, dir, wob });
    return graph.nodes.length - 1;
  };
  const addEdge = (a: number, b: number, rest: number) => {
    graph.edges.push([a, b, rest]);
    graph.nodes[a].deg += 1;
    graph.nodes[b].deg += 1;
  };

  // 1. Hubs, each nudged a little.
  const fractions = kind.hubs.map(([fx, fy]) => {
    const x = fx + (rnd() - 0.5) * 0.07;
    const y = fy + (rnd() - 0.5) * 0.07;
    return [x, y] as const;
  });
  const hubs = fractions.map(([fx, fy]) => addNode(fx * W, fy * H, true));

  // 2. A chain through the hubs, with gaps.
  for (let i = 1; i < hubs.length; i += 1) {
    if (rnd() < 0.18) continue;
    const [a, b] = [hubs[i - 1], hubs[i]];
    addEdge(a, b, distance(graph.nodes[a], graph.nodes[b]) * (0.85 + rnd() * 0.25));
  }

  // 3. A few links across the ring.
  for (let n = kind.extraLinks(rnd); n > 0; n -= 1) {
    const i = Math.floor(rnd() * hubs.length);
    const j = Math.floor(rnd() * hubs.length);
    if (Math.abs(i - j) >= 2) addEdge(hubs[i], hubs[j], 0.95 * distance(graph.nodes[hubs[i]], graph.nodes[hubs[j]]));
  }

  // 4. A cluster round each hub.
  for (const hub of hubs) {
    const cluster = [hub];
    graph.clusters.push(cluster);
    const clusterKind = CLUSTER_KINDS[Math.floor(rnd() * CLUSTER_KINDS.length)];
    const size = (0.45 + rnd() * rnd() * 2.3) * kind.scale;
    const child = (parent: number, length: () => number, spread: number): number => {
      const L = length();
      const from = graph.nodes[parent];
      const angle = parent === hub ? rnd() * TURN : from.dir + (rnd() - 0.5) * spread;
      const made = addNode(from.x + Math.cos(angle) * L, from.y + Math.sin(angle) * L, false);
      graph.nodes[made].dir = angle;
      cluster.push(made);
      addEdge(parent, made, L);
      return made;
    };
    if (clusterKind === "star") {
      for (let n = Math.max(3, Math.round((5 + rnd() * 8) * size)); n > 0; n -= 1) {
        const ray = child(hub, () => 26 + rnd() * 52, 0);
        if (rnd() < 0.15) child(ray, () => 16 + rnd() * 18, 1.6);
      }
    } else if (clusterKind === "tree") {
      for (let n = Math.max(3, Math.round((6 + rnd() * 11) * size)); n > 0; n -= 1) {
        const weights = cluster.map((index) => (graph.nodes[index].deg + 1) ** 1.25);
        let rest = rnd() * weights.reduce((sum, weight) => sum + weight, 0);
        let parent = hub;
        for (let i = 0; i < cluster.length; i += 1) {
          rest -= weights[i];
          if (rest <= 0) {
            parent = cluster[i];
            break;
          }
        }
        child(parent, () => 22 + rnd() * 44, 2.2);
      }
    } else if (clusterKind === "chain") {
      for (let chains = 1 + Math.floor(rnd() * 3); chains > 0; chains -= 1) {
        let end = hub;
        for (let n = Math.max(2, Math.round((2 + rnd() * 4) * size)); n > 0; n -= 1) {
          end = child(end, () => 28 + rnd() * 34, 0.9);
          if (rnd() < 0.28) child(end, () => 16 + rnd() * 22, 2.6);
        }
      }
    } else {
      for (let n = Math.max(1, Math.round((1 + rnd() * 3) * size)); n > 0; n -= 1) {
        const far = child(hub, () => 60 + rnd() * 70, 0);
        if (rnd() < 0.4) child(far, () => 20 + rnd() * 30, 1.8);
      }
    }
  }

  // 5. Loose hubs, kept out of the panel's area on the front.
  const looseWanted = kind.looseHubs(rnd);
  for (let placed = 0, tries = 0; placed < looseWanted && tries < 60; tries += 1) {
    const fx = 0.04 + rnd() * 0.92;
    const fy = 0.05 + rnd() * 0.9;
    if (kind.front && inPanelArea(fx, fy)) continue;
    addNode(fx * W, fy * H, true);
    placed += 1;
  }

  // 6. Links between clusters, neither too short nor across the whole screen.
  const crossWanted = kind.crossLinks(rnd);
  const clusters = graph.clusters;
  for (let linked = 0, tries = 0; linked < crossWanted && tries < 300; tries += 1) {
    const ci = clusters[Math.floor(rnd() * clusters.length)];
    const cj = clusters[Math.floor(rnd() * clusters.length)];
    if (ci === cj || ci.length < 2 || cj.length < 2) continue;
    const a = ci[1 + Math.floor(rnd() * (ci.length - 1))];
    const b = cj[1 + Math.floor(rnd() * (cj.length - 1))];
    const d = distance(graph.nodes[a], graph.nodes[b]);
    if (!(d > 60 && d < 260)) continue;
    addEdge(a, b, d * (0.8 + rnd() * 0.2));
    linked += 1;
  }

  // 7. Neighbours and sizes.
  for (const [a, b] of graph.edges) {
    graph.nodes[a].nb.add(b);
    graph.nodes[b].nb.add(a);
  }
  for (const node of graph.nodes) node.r = Math.max(1.6, kind.base + node.deg ** 0.62 * kind.k + node.wob);

  // 8. Settled before the first frame.
  for (let i = 0; i < SETTLE_STEPS; i += 1) step(graph, 0, null, null, false);
  return graph;
}

export const growFront = (seed: number, W: number, H: number) => grow(FRONT, seed, W, H);
export const growBack = (seed: number, W: number, H: number) => grow(BACK, seed, W, H);

// What a step keeps of a layer between calls: the node indices by x as the last step left them,
// so that the next step sorts a nearly sorted list, and the cosine and sine of each node's two
// drift phases, so that the drift needs no trigonometry per node.
interface StepMemo {
  order: number[];
  phases: Float64Array;
}

const memos = new WeakMap<Graph, StepMemo>();

function memoOf(graph: Graph): StepMemo {
  const { nodes } = graph;
  let memo = memos.get(graph);
  if (!memo || memo.order.length !== nodes.length) {
    const phases = new Float64Array(nodes.length * 4);
    nodes.forEach(({ ph }, index) => {
      phases.set([Math.cos(ph), Math.sin(ph), Math.cos(ph * 1.7), Math.sin(ph * 1.7)], index * 4);
    });
    memo = { order: nodes.map((_, index) => index), phases };
    memos.set(graph, memo);
  }
  const { order } = memo;
  for (let k = 1; k < order.length; k += 1) {
    const index = order[k];
    const x = nodes[index].x;
    let m = k - 1;
    for (; m >= 0 && nodes[order[m]].x > x; m -= 1) order[m + 1] = order[m];
    order[m + 1] = index;
  }
  return memo;
}

// One step of the simulation: repulsion between near nodes, springs along edges, then per node
// the hub's pull home, the drift, the push off the layer's edges, damping and a speed cap. The
// dragged node sits on the pointer.
export function step(graph: Graph, t: number, pointer: Point | null, dragged: number | null, drift: boolean): void {
  const { nodes, W, H } = graph;
  // Nodes in order of x: a pair further apart in x than the repulsion's range ends the scan.
  const { order, phases } = memoOf(graph);
  for (let k = 0; k < order.length; k += 1) {
    const a = nodes[order[k]];
    for (let m = k + 1; m < order.length; m += 1) {
      const b = nodes[order[m]];
      let dx = b.x - a.x;
      if (dx > REPEL_RANGE) break;
      let dy = b.y - a.y;
      let d2 = dx * dx + dy * dy;
      if (d2 > REPEL_RANGE_SQ) continue;
      if (d2 < 1) {
        dx = 0.5;
        dy = 0.3;
        d2 = 0.34;
      }
      const d = Math.sqrt(d2);
      const push = Math.min(700 / d2, 1.5);
      const fx = (dx / d) * push;
      const fy = (dy / d) * push;
      a.vx -= fx;
      a.vy -= fy;
      b.vx += fx;
      b.vy += fy;
    }
  }
  const { edges } = graph;
  for (let e = 0; e < edges.length; e += 1) {
    const [ia, ib, rest] = edges[e];
    const a = nodes[ia];
    const b = nodes[ib];
    const dx = b.x - a.x;
    const dy = b.y - a.y;
    const d = Math.sqrt(dx * dx + dy * dy) || 1;
    const pull = (d - rest) * 0.01;
    const fx = (dx / d) * pull;
    const fy = (dy / d) * pull;
    a.vx += fx;
    a.vy += fy;
    b.vx -= fx;
    b.vy -= fy;
  }
  // cos(u + ph) and sin(v + 1.7 ph) from the sums of angles.
  const [cosU, sinU, cosV, sinV] = drift ? [Math.cos(t * 0.0005), Math.sin(t * 0.0005), Math.cos(t * 0.00043), Math.sin(t * 0.00043)] : [1, 0, 1, 0];
  for (let i = 0; i < nodes.length; i += 1) {
    const n = nodes[i];
    if (i === dragged && pointer) {
      n.x = pointer.x;
      n.y = pointer.y;
      n.vx = 0;
      n.vy = 0;
      continue;
    }
    if (n.hub) {
      n.vx += (n.ax - n.x) * 0.004;
      n.vy += (n.ay - n.y) * 0.004;
    }
    if (drift) {
      const p = i * 4;
      n.vx += (cosU * phases[p] - sinU * phases[p + 1]) * 0.01;
      n.vy += (sinV * phases[p + 2] + cosV * phases[p + 3]) * 0.01;
    }
    if (n.x < EDGE_MARGIN) n.vx += 0.3;
    if (n.x > W - EDGE_MARGIN) n.vx -= 0.3;
    if (n.y < EDGE_MARGIN) n.vy += 0.3;
    if (n.y > H - EDGE_MARGIN) n.vy -= 0.3;
    n.vx *= 0.85;
    n.vy *= 0.85;
    const speed = Math.sqrt(n.vx * n.vx + n.vy * n.vy);
    if (speed > MAX_SPEED) {
      n.vx = (n.vx / speed) * MAX_SPEED;
      n.vy = (n.vy / speed) * MAX_SPEED;
    }
    n.x += n.vx;
    n.y += n.vy;
  }
}

// The node nearest the point among those it touches (within its radius and 8 px).
export function hitTest(graph: Graph, point: Point | null): number | null {
  if (!point) return null;
  const { nodes } = graph;
  let best: number | null = null;
  let bestDistance = Infinity;
  for (let index = 0; index < nodes.length; index += 1) {
    const node = nodes[index];
    const d = distance(node, point);
    if (d < node.r + 8 && d < bestDistance) {
      best = index;
      bestDistance = d;
    }
  }
  return best;
}

export function resize(graph: Graph, W: number, H: number): void {
  if (!(W > 0 && H > 0) || (W === graph.W && H === graph.H)) return;
  const sx = W / graph.W;
  const sy = H / graph.H;
  for (const node of graph.nodes) {
    node.x *= sx;
    node.y *= sy;
    node.ax *= sx;
    node.ay *= sy;
  }
  graph.W = W;
  graph.H = H;
}

// A released hub stays where it was dropped, kept clear of the layer's edges.
export function releaseNode(graph: Graph, index: number): void {
  const node = graph.nodes[index];
  if (!node.hub) return;
  node.ax = Math.min(Math.max(node.x, EDGE_MARGIN), graph.W - EDGE_MARGIN);
  node.ay = Math.min(Math.max(node.y, EDGE_MARGIN), graph.H - EDGE_MARGIN);
}
