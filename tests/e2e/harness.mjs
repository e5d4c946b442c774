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
  async function newPage({ build = "tekken8", shell = null, width = 1280, height = 860, init = null } = {}) {
    const context = await browser.newContext({ viewport: { width, height } });
    const own = build === "sf6" ? sf6.origin : tk8.origin;
    await context.route("**/*", (route) => {
      const url = route.request().url();
      if (url.startsWith(tk8.origin) || url.startsWith(sf6.origin) || url.startsWith("data:") || url.startsWith("blob:")) {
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
    outside,
    origins: { tekken8: tk8.origin, sf6: sf6.origin },
    async close() {
      await browser.close();
      await tk8.close();
      await sf6.close();
    },
  };
}
