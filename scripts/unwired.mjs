#!/usr/bin/env node
// Fails when a function exported by the pages (lib/, app/) is called by nothing but tests: such a
// function is either dead or a piece that was built and never wired in. A name counts as used when any
// other file of lib/, app/, scripts/ or bench/ (or the Vite config, or index.html) mentions it, or when its
// own file mentions it more than once. Only functions are checked (not constants, components or types),
// and names that say they are for tests ("…ForTests") are left alone.
//
//   node scripts/unwired.mjs          list them and exit 1 when there are any
//   node scripts/unwired.mjs --root D run against another checkout (used by its own test)

import { readdirSync, readFileSync, statSync, existsSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const args = process.argv.slice(2);
const rootAt = args.indexOf("--root");
const root = rootAt >= 0 ? args[rootAt + 1] : join(fileURLToPath(import.meta.url), "..", "..");

const CHECKED = ["lib", "app"];
const USERS = ["lib", "app", "scripts", "bench", "vite.config.ts", "index.html"];
const EXT = [".ts", ".tsx", ".mjs", ".js", ".html"];
// `export function name`, `export async function* name`, `export const name = (…) =>` or `= arg =>`.
const EXPORT =
  /^export\s+(?:async\s+)?function\*?\s+([a-z_$][\w$]*)|^export\s+const\s+([a-z_$][\w$]*)\s*=\s*(?:async\s*)?(?:\([^)]*\)|[A-Za-z_$][\w$]*)\s*=>/gm;
const WORD = /[A-Za-z_$][\w$]*/g;

function* walk(path) {
  const st = statSync(path);
  if (st.isFile()) {
    yield path;
    return;
  }
  for (const entry of readdirSync(path).sort()) {
    if (entry === "node_modules") continue;
    const p = join(path, entry);
    if (statSync(p).isDirectory()) yield* walk(p);
    else if (EXT.some((e) => entry.endsWith(e))) yield p;
  }
}

const texts = new Map();
for (const u of USERS) {
  const abs = join(root, u);
  if (!existsSync(abs)) continue;
  for (const f of walk(abs)) {
    try {
      texts.set(relative(root, f).split(sep).join("/"), readFileSync(f, "utf8"));
    } catch {
      // unreadable files name nothing
    }
  }
}

// word → the files that mention it
const mentions = new Map();
for (const [f, t] of texts) {
  for (const w of new Set(t.match(WORD) ?? [])) {
    let s = mentions.get(w);
    if (!s) mentions.set(w, (s = new Set()));
    s.add(f);
  }
}

const escape = (s) => s.replace(/[$]/g, "\\$");
const found = [];
for (const [f, t] of [...texts].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0))) {
  if (!CHECKED.some((c) => f.startsWith(c + "/"))) continue;
  const names = [];
  for (const m of t.matchAll(EXPORT)) {
    const name = m[1] ?? m[2];
    if (name.includes("ForTests")) continue;
    const elsewhere = [...(mentions.get(name) ?? [])].some((g) => g !== f);
    if (elsewhere) continue;
    const own = t.match(new RegExp(`(?<![\\w$])${escape(name)}(?![\\w$])`, "g"))?.length ?? 0;
    if (own === 1) names.push(name);
  }
  if (names.length) found.push([f, names]);
}

if (found.length) {
  for (const [f, names] of found) console.log(`${f}: ${names.join(", ")}`);
  const total = found.reduce((n, [, names]) => n + names.length, 0);
  console.log(`${total} exported functions in ${found.length} files that nothing but tests calls: wire them in, or delete them`);
  process.exit(1);
}
