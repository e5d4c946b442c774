// Shared set-up of the browser tests: both exports served on loopback, Debian's Chromium
// headless (Playwright gives every launch a fresh profile), every request that is not to our
// own servers refused and remembered.
import { chromium } from "playwright-core";
import { existsSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "./staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const fakeShellSource = readFileSync(join(dirname(fileURLToPath(import.meta.url)), "fakeShell.js"), "utf8");

export async function startHarness() {
  for (const dir of ["out", "out-sf6"]) {
    if (!existsSync(join(root, dir, "index.html"))) throw new Error(`${dir}/ is missing: run npm run build first`);
  }
  const tk8 = await serveFolder(join(root, "out"));
  const sf6 = await serveFolder(join(root, "out-sf6"));
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
    headless: true,
    args: [
      "--no-sandbox",
      "--disable-gpu",
      "--disable-quic",
      "--no-first-run",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const outside = [];
  const closers = [];
  const extraOrigins = [];
  async function newPage({ build = "tekken8", origin = null, shell = null, width = 1280, height = 860, init = null } = {}) {
    const context = await browser.newContext({ viewport: { width, height } });
    const own = origin ?? (build === "sf6" ? sf6.origin : tk8.origin);
    await context.route("**/*", (route) => {
      const url = route.request().url();
      const ours = [tk8.origin, sf6.origin, ...extraOrigins].some((o) => url.startsWith(o + "/"));
      if (ours || url.startsWith("data:") || url.startsWith("blob:")) {
        return route.continue();
      }
      outside.push(url);
      return route.abort();
    });
    if (shell) {
      await context.addInitScript({ content: fakeShellSource.replace("__CONFIG__", JSON.stringify(shell)) });
    }
    if (init) await context.addInitScript(init.fn, init.arg);
    const page = await context.newPage();
    const errors = [];
    page.on("pageerror", (e) => errors.push(String(e)));
    return { page, context, origin: own, errors };
  }
  return {
    newPage,
    /** Serves the kit application of a game (or another kit folder's) and lets pages reach it. */
    async kit(game, kitRoot) {
      const served = await serveKit(game, kitRoot);
      extraOrigins.push(served.origin);
      closers.push(served.close);
      return served.origin;
    },
    outside,
    origins: { tekken8: tk8.origin, sf6: sf6.origin },
    async close() {
      await browser.close();
      for (const c of closers) await c();
      await tk8.close();
      await sf6.close();
    },
  };
}

/** Builds the test-only kit application for one game into a temporary folder and serves it. */
export async function serveKit(game, kitRoot = join(root, "tests", "e2e", "kit")) {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const { mkdtempSync, mkdirSync, copyFileSync } = await import("node:fs");
  const { tmpdir } = await import("node:os");
  const outDir = mkdtempSync(join(tmpdir(), `toravel-kit-${game}-`));
  await build({
    configFile: false,
    root: kitRoot,
    logLevel: "error",
    plugins: [react()],
    define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false, chunkSizeWarningLimit: 8192 },
  });
  mkdirSync(join(outDir, "kit"), { recursive: true });
  copyFileSync(join(outDir, "index.html"), join(outDir, "kit", "index.html"));
  copyFileSync(join(outDir, "index.html"), join(outDir, "404.html"));
  return serveFolder(outDir);
}
