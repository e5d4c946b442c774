// Builds the account test application for one game into a temporary folder and serves it, and
// starts the throw-away data service it talks to.
import { copyFileSync, mkdirSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "../staticServer.mjs";
import { langTextsPlugin } from "../../../scripts/langTexts.mjs";

const here = dirname(fileURLToPath(import.meta.url));

export async function serveAccountApp(game) {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const outDir = mkdtempSync(join(tmpdir(), `toravel-account-${game}-`));
  await build({
    configFile: false,
    root: join(here, "app"),
    logLevel: "error",
    plugins: [react(), langTextsPlugin()],
    define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false, chunkSizeWarningLimit: 8192 },
  });
  for (const route of ["settings", "notes-kit"]) {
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

/** Follows the provider's redirects (as the system browser would) until they reach `until`. */
export async function followToCallback(url, until) {
  let next = url;
  for (let i = 0; i < 10; i++) {
    if (next.startsWith(until)) return next;
    const res = await fetch(next, { redirect: "manual" });
    const loc = res.headers.get("location");
    if (!loc) throw new Error(`no redirect from ${next} (status ${res.status})`);
    next = new URL(loc, next).toString();
  }
  throw new Error("too many redirects");
}
