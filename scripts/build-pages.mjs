// Builds both exports of the pages: out/ (TEKKEN 8) and out-sf6/ (Street Fighter 6).
// Each route folder gets its own index.html and the root a 404.html, because the
// frame renders only on the client: every exported document is the same shell.
import { build } from "vite";
import { copyFileSync, mkdirSync, readdirSync, statSync } from "node:fs";
import { join, relative, dirname } from "node:path";
import { fileURLToPath } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..");

// The (dev) route group is for development runs only: the export has no folder for its routes,
// so they are answered by 404.html.
function routeFolders(dir, found = []) {
  for (const name of readdirSync(dir).sort()) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) {
      if (name !== "(dev)") routeFolders(full, found);
    } else if (name === "page.tsx") found.push(relative(join(root, "app"), dir));
  }
  return found;
}

const only = process.argv[2];
const games = only ? [only] : ["tekken8", "sf6"];
for (const game of games) {
  const outDir = join(root, game === "sf6" ? "out-sf6" : "out");
  await build({ root, configFile: join(root, "vite.config.ts"), mode: game, logLevel: "warn" });
  const index = join(outDir, "index.html");
  for (const folder of routeFolders(join(root, "app"))) {
    if (!folder) continue;
    mkdirSync(join(outDir, folder), { recursive: true });
    copyFileSync(index, join(outDir, folder, "index.html"));
  }
  copyFileSync(index, join(outDir, "404.html"));
  console.log(`pages: ${game} -> ${relative(root, outDir)}/`);
}
