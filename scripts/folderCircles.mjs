#!/usr/bin/env node
// Fails when folders of the pages import each other in a circle (account → cloud → account), which the
// cruiser cannot see: it finds circles between files, and two folders can form one without any file
// circle. A folder is one of the `layers` table's folders in .dependency-cruiser.cjs (a sub-folder listed
// there, like lib/clips/pages, counts as its own folder); every circle is printed with one import per step.
//
//   node scripts/folderCircles.mjs              cruise app/ and lib/, then check
//   node scripts/folderCircles.mjs cruise.json  check a saved `depcruise --output-type json` result

import { execFileSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(fileURLToPath(import.meta.url), "..", "..");
const { layers } = createRequire(import.meta.url)(join(root, ".dependency-cruiser.cjs"));

const saved = process.argv[2];
const text = saved
  ? readFileSync(saved, "utf8")
  : execFileSync(join(root, "node_modules", ".bin", "depcruise"), ["app", "lib", "--config", ".dependency-cruiser.cjs", "--output-type", "json"], {
      cwd: root,
      encoding: "utf8",
      maxBuffer: 256 * 1024 * 1024,
    });
const { modules } = JSON.parse(text);

// Circles outside the domain layer still in place, each with the reason it stays for now. A circle
// passes only while all its folders are inside one listed group; a folder joining it fails the check.
const known = [
  {
    folders: ["lib/bridge", "lib/game"],
    reason: "the bridge tags shared records with the build's game and the platform probe asks the bridge; both are the platform seam",
  },
  {
    folders: ["lib/clips/pages", "lib/combos/pages", "lib/community/pages", "lib/drills", "lib/sheetpage"],
    reason: "the sheet page mounts the clip and combo slots, which read its api, and the community feeds use its move hovers; the page parts have no order among themselves yet",
  },
];

// Longest folder first, so a listed sub-folder wins over its parent.
const folders = layers.flatMap((l) => l.folders).sort((a, b) => b.length - a.length);
const folderOf = (path) => folders.find((f) => path.startsWith(f + "/")) ?? null;

/** from folder → to folder → one import that makes the step, for the message. */
const edges = new Map();
for (const m of modules) {
  const from = folderOf(m.source);
  if (!from) continue;
  for (const d of m.dependencies ?? []) {
    const to = folderOf(d.resolved);
    if (!to || to === from) continue;
    if (!edges.has(from)) edges.set(from, new Map());
    if (!edges.get(from).has(to)) edges.get(from).set(to, `${m.source} → ${d.resolved}`);
  }
}

// Tarjan's strongly connected components: every component of two or more folders holds a circle.
let counter = 0;
const index = new Map();
const low = new Map();
const stack = [];
const onStack = new Set();
const components = [];
function visit(v) {
  index.set(v, counter);
  low.set(v, counter);
  counter++;
  stack.push(v);
  onStack.add(v);
  for (const w of edges.get(v)?.keys() ?? []) {
    if (!index.has(w)) {
      visit(w);
      low.set(v, Math.min(low.get(v), low.get(w)));
    } else if (onStack.has(w)) {
      low.set(v, Math.min(low.get(v), index.get(w)));
    }
  }
  if (low.get(v) === index.get(v)) {
    const c = [];
    let w;
    do {
      w = stack.pop();
      onStack.delete(w);
      c.push(w);
    } while (w !== v);
    if (c.length > 1) components.push(c.sort());
  }
}
for (const v of [...edges.keys()].sort()) if (!index.has(v)) visit(v);

/** One shortest circle through `start` inside its component, as a list of folders back to `start`. */
function circleFrom(start, members) {
  const prev = new Map([[start, null]]);
  const queue = [start];
  while (queue.length) {
    const v = queue.shift();
    for (const w of edges.get(v)?.keys() ?? []) {
      if (!members.has(w)) continue;
      if (w === start) {
        const path = [v];
        for (let p = prev.get(v); p !== null; p = prev.get(p)) path.unshift(p);
        return [...path, start];
      }
      if (!prev.has(w)) {
        prev.set(w, v);
        queue.push(w);
      }
    }
  }
  return [start];
}

const allowed = (c) => known.some((k) => c.every((f) => k.folders.includes(f)));
const failing = components.filter((c) => !allowed(c));
if (failing.length === 0) {
  const kept = components.length ? `; ${components.length} known circle(s) kept, see \`known\`` : "";
  console.log(`✔ no folder circles (${edges.size} folders import other folders${kept})`);
  process.exit(0);
}
for (const c of failing) {
  const circle = circleFrom(c[0], new Set(c));
  console.log(`✘ folder circle: ${circle.join(" → ")}${c.length > circle.length - 1 ? ` (all of ${c.join(", ")} reach each other)` : ""}`);
  for (let i = 0; i + 1 < circle.length; i++) console.log(`    ${edges.get(circle[i]).get(circle[i + 1])}`);
}
console.log(`\n${failing.length} folder circle(s): one folder of each moves what the other needs down, or takes it as an argument.`);
process.exit(1);
