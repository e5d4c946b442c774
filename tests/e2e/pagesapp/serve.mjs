// Builds the test application (the real frame and routes, tests/e2e/pagesapp/main.tsx) for one
// game into a temporary folder and serves it, with a page document for each route it is asked for.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "../staticServer.mjs";
import { langTextsPlugin } from "../../../scripts/langTexts.mjs";

const here = dirname(fileURLToPath(import.meta.url));

export async function servePagesApp(game, routes) {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const outDir = mkdtempSync(join(tmpdir(), `toravel-pagesapp-${game}-`));
  await build({
    configFile: false,
    root: here,
    publicDir: join(here, "..", "..", "..", "public"),
    logLevel: "error",
    plugins: [react(), langTextsPlugin()],
    define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false, chunkSizeWarningLimit: 8192 },
  });
  for (const route of routes) {
    mkdirSync(join(outDir, route), { recursive: true });
    copyFileSync(join(outDir, "index.html"), join(outDir, route, "index.html"));
  }
  copyFileSync(join(outDir, "index.html"), join(outDir, "404.html"));
  const served = await serveFolder(outDir);
  return {
    origin: served.origin,
    async close() {
      await served.close();
      rmSync(outDir, { recursive: true, force: true });
    },
  };
}
