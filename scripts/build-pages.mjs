// Builds both exports of the pages: out/ (TEKKEN 8) and out-sf6/ (Street Fighter 6).
// Each route folder gets its own index.html and the root a 404.html, because the
// frame renders only on the client: every exported document is the same shell.
import { build } from "vite";
import { copyFileSync, mkdirSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

function routeFolders(dir, found = []) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) routeFolders(full, found);
    else if (name === "page.tsx") found.push(relative(join(root, "app"), dir));
  }
  return found;
}

// Development pages get no document in the exports: a release answers them with 404.html.
const devOnly = new Set(JSON.parse(readFileSync(join(root, "app", "devOnlyRoutes.json"), "utf8")));

const only = process.argv[2];
const games = only ? [only] : ["tekken8", "sf6"];
for (const game of games) {
  const outDir = join(root, game === "sf6" ? "out-sf6" : "out");
  await build({ root, configFile: join(root, "vite.config.ts"), mode: game, logLevel: "warn" });
  const index = join(outDir, "index.html");
  for (const folder of routeFolders(join(root, "app"))) {
    if (!folder || devOnly.has("/" + folder)) continue;
    mkdirSync(join(outDir, folder), { recursive: true });
    copyFileSync(index, join(outDir, folder, "index.html"));
  }
  copyFileSync(index, join(outDir, "404.html"));
  console.log(`pages: ${game} -> ${relative(root, outDir)}/`);
}
