// Builds the TEKKEN 8 pages as a development run serves them, (dev) route group included, into
// out-dev/: the browser tests of that group load it from a static server instead of starting the
// development page server, which compiles every module on first request. Nothing ships it; the
// release exports (scripts/build-pages.mjs) stay without the group.
import { build } from "vite";
import { copyFileSync, mkdirSync, readdirSync, statSync } from "node:fs";
import { dirname, join, relative } from "node:path";
import { fileURLToPath } from "node:url";

// Vite takes a development build (import.meta.env.DEV, React's development build) from NODE_ENV
// alone, read once per build: hence a process of its own.
process.env.NODE_ENV = "development";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");
const outDir = join(root, "out-dev");

// Every route folder, with its address: a folder in parentheses names no part of it.
function routeFolders(dir, found = []) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) routeFolders(full, found);
    else if (name === "page.tsx") found.push(relative(join(root, "app"), dir).split("/").filter((p) => !/^\(.*\)$/.test(p)).join("/"));
  }
  return found;
}

await build({ root, configFile: join(root, "vite.config.ts"), mode: "tekken8", logLevel: "warn", build: { outDir } });
const index = join(outDir, "index.html");
for (const folder of routeFolders(join(root, "app"))) {
  if (!folder) continue;
  mkdirSync(join(outDir, folder), { recursive: true });
  copyFileSync(index, join(outDir, folder, "index.html"));
}
copyFileSync(index, join(outDir, "404.html"));
console.log(`pages: tekken8 (development) -> ${relative(root, outDir)}/`);
