// The check that keeps the page's folders depending one way, over small trees in a temp folder.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { afterEach, describe, expect, it } from "vitest";

import { layerViolations } from "../layers.mjs";

const ORDER = ["low", "mid", "top"];
let srcDir = "";

function tree(files: Record<string, string>): string {
  srcDir = mkdtempSync(join(tmpdir(), "layers-"));
  for (const [path, text] of Object.entries(files)) {
    mkdirSync(dirname(join(srcDir, path)), { recursive: true });
    writeFileSync(join(srcDir, path), text);
  }
  return srcDir;
}

afterEach(() => rmSync(srcDir, { recursive: true, force: true }));

describe("the layer check", () => {
  it.each([
    ["imports downwards, within a folder and from the entry point", {
      "main.tsx": 'import { Top } from "./top/Top";',
      "top/Top.tsx": 'import { mid } from "../mid/mid";\nimport { other } from "./other";\nimport "react";',
      "mid/deep/mid.ts": 'export { low } from "../../low/low";',
    }, []],
    ["an import from the folder above", {
      "low/low.ts": 'import type { Mid } from "../mid/mid";',
    }, ["low/low.ts: low may not import mid (../mid/mid)"]],
    ["a re-export and a lazy import from above", {
      "mid/mid.ts": 'export * from "../top/a";\nconst b = () => import("../top/b");',
    }, ["mid/mid.ts: mid may not import top (../top/a)", "mid/mid.ts: mid may not import top (../top/b)"]],
    ["two folders that import each other", {
      "low/low.ts": 'import { mid } from "../mid/mid";',
      "mid/mid.ts": 'import { low } from "../low/low";',
    }, ["low/low.ts: low may not import mid (../mid/mid)"]],
    ["a folder the order does not name", {
      "stray/stray.ts": 'import { low } from "../low/low";',
      "mid/mid.ts": 'import { stray } from "../stray/stray";',
    }, ["mid/mid.ts: mid may not import stray (../stray/stray)", "stray/stray.ts: folder stray is not in the layer order"]],
  ])("%s", (_, files, expected) => {
    expect(layerViolations(tree(files), ORDER).sort()).toEqual(expected);
  });
});
