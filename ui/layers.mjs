// Fails when a folder of src/ imports a folder above it in LAYERS, or one the order does not
// name: the page's folders depend one way, so a change ripples downwards only. Files directly
// in src/ (the entry point) stand above every folder.
import { readdirSync, readFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import ts from "typescript";

// Bottom to top: a folder may import the folders before it, never those after it.
export const LAYERS = [
  "records",
  "bridge",
  "commands",
  "motion",
  "state",
  "controls",
  "markdown",
  "updates",
  "shelf",
  "start",
  "connectors",
  "blocks",
  "thread",
  "settings",
  "focus",
  "canvas",
  "screens",
];

function sourceFiles(folder) {
  return readdirSync(folder, { withFileTypes: true, recursive: true })
    .filter((entry) => entry.isFile() && /\.tsx?$/.test(entry.name))
    .map((entry) => join(entry.parentPath, entry.name));
}

// The folder of src/ a path lies in, or null for a file directly in src/ or outside it.
function folderOf(srcDir, path) {
  const parts = relative(srcDir, path).split(sep);
  return parts.length > 1 && parts[0] !== ".." ? parts[0] : null;
}

// One line per import that runs upwards or names a folder missing from the order.
export function layerViolations(srcDir, layers = LAYERS) {
  const rank = new Map(layers.map((name, index) => [name, index]));
  const problems = [];
  for (const file of sourceFiles(srcDir)) {
    const from = folderOf(srcDir, file);
    if (from === null) continue;
    const where = relative(srcDir, file);
    if (!rank.has(from)) {
      problems.push(`${where}: folder ${from} is not in the layer order`);
      continue;
    }
    const { importedFiles } = ts.preProcessFile(readFileSync(file, "utf8"), true, true);
    for (const { fileName } of importedFiles) {
      if (!fileName.startsWith(".")) continue;
      const to = folderOf(srcDir, resolve(dirname(file), fileName));
      if (to === null || to === from) continue;
      if (!rank.has(to) || rank.get(to) > rank.get(from)) {
        problems.push(`${where}: ${from} may not import ${to} (${fileName})`);
      }
    }
  }
  return problems;
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const problems = layerViolations(join(dirname(fileURLToPath(import.meta.url)), "src"));
  for (const problem of problems) console.error(problem);
  process.exit(problems.length ? 1 : 0);
}
