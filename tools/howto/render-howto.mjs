// Renders the how-to guide's pictures from our own pages: both builds, each language, the wide
// (1560 px) and phone (480 px) layouts. Each picture is one page state with the spots it explains
// outlined and numbered, written as WebP into public/howto/ (TEKKEN 8) and public/howto/sf6/.
// Usage: npm run build && node tools/howto/render-howto.mjs   (then rebuild so the pages carry them)
import { chromium } from "playwright-core";
import { mkdirSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "../../tests/e2e/staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

// One entry per picture of the guide, in its order: the route, the tab to open, the spots.
const PICTURES = [
  { name: "guide-1", route: "/settings", tab: null, spots: ["[data-testid=tool-log]", "[data-testid=tool-practice]", "[data-testid=tool-settings]"] },
  { name: "guide-2", route: "/settings", tab: null, spots: ["[data-testid=scan-section] h3", "[data-testid=hotkey-current]"] },
  { name: "loop", route: "/settings", tab: null, spots: ["[data-testid=hotkey-section]", "[data-testid=residency-section]"] },
  { name: "guide-4", route: "/settings", tab: "account", spots: ["[data-testid=display-name-editor]", "[data-testid=backup-export]", "[data-testid=backup-import]"] },
];

// Marks drawn over the page: an outlined box and a numbered badge per spot.
function markSpots(selectors) {
  const layer = document.createElement("div");
  layer.style.cssText = "position:absolute;left:0;top:0;width:0;height:0;z-index:99999;pointer-events:none";
  document.body.appendChild(layer);
  let n = 0;
  for (const sel of selectors) {
    const el = document.querySelector(sel);
    if (!el) continue;
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    n += 1;
    const box = document.createElement("div");
    box.style.cssText =
      `position:absolute;left:${r.left + scrollX - 6}px;top:${r.top + scrollY - 6}px;width:${r.width + 12}px;` +
      `height:${r.height + 12}px;border:3px solid #ffb020;border-radius:10px;box-shadow:0 0 0 4px rgba(255,176,32,.25)`;
    const badge = document.createElement("div");
    badge.textContent = String(n);
    badge.style.cssText =
      `position:absolute;left:${r.left + scrollX - 18}px;top:${r.top + scrollY - 18}px;width:26px;height:26px;` +
      "border-radius:13px;background:#ffb020;color:#111;font:700 15px/26px sans-serif;text-align:center";
    layer.append(box, badge);
  }
  return n;
}

const fakeShell = () => {
  // A quiet stand-in for the desktop shell so the desktop-only sections render as they do there.
  const reply = { get_hotkey_registered: true, list_windows: [] };
  window.__TORAVEL__ = Object.freeze({
    label: "main",
    invoke: (cmd) => Promise.resolve(reply[cmd] ?? null),
    listen: () => Promise.resolve(() => {}),
    window: { isVisible: () => Promise.resolve(true), onFocusChanged: () => Promise.resolve(() => {}) },
    app: { getVersion: () => Promise.resolve("6.2.0") },
    updater: { check: () => Promise.resolve(null) },
    process: { relaunch: () => Promise.resolve() },
  });
  window.__TORAVEL_ONE_APP__ = true;
};

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
let written = 0;
try {
  for (const game of ["tekken8", "sf6"]) {
    const server = await serveFolder(join(root, game === "sf6" ? "out-sf6" : "out"));
    const outDir = join(root, "public", "howto", ...(game === "sf6" ? ["sf6"] : []));
    mkdirSync(outDir, { recursive: true });
    for (const phone of [false, true]) {
      for (const lang of ["ja", "en", "ko"]) {
        const context = await browser.newContext({ viewport: phone ? { width: 480, height: 860 } : { width: 1560, height: 900 }, deviceScaleFactor: 1 });
        await context.route("**/*", (route) => (route.request().url().startsWith(server.origin) ? route.continue() : route.abort()));
        await context.addInitScript(fakeShell);
        await context.addInitScript((l) => {
          localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l, residencyDefaultOnV1: true, residencyIntroSeenV1: true, communityConsentV2: true }));
          localStorage.setItem("toravel.lastSeenVersion", "6.2.0");
          localStorage.setItem("toravel.guideAuto", "done");
        }, lang);
        const page = await context.newPage();
        const cdp = await context.newCDPSession(page);
        for (const pic of PICTURES) {
          await page.goto(server.origin + pic.route);
          await page.waitForSelector("[data-testid=settings-page]");
          if (pic.tab) await page.click(`[data-testid=settings-tab-${pic.tab}]`);
          await page.evaluate(() => document.fonts.ready);
          const first = pic.spots.find(Boolean);
          await page.evaluate((sel) => {
            const el = document.querySelector(sel);
            if (el && el.getBoundingClientRect().bottom > innerHeight - 40) el.scrollIntoView({ block: "center" });
          }, first);
          const marked = await page.evaluate(markSpots, pic.spots);
          if (!marked) throw new Error(`${game} ${lang} ${pic.name}: no spot found`);
          await page.waitForTimeout(100);
          const { data } = await cdp.send("Page.captureScreenshot", { format: "webp", quality: 72 });
          const file = join(outDir, `${pic.name}${phone ? "-phone" : ""}-${lang}.webp`);
          writeFileSync(file, Buffer.from(data, "base64"));
          written += 1;
        }
        await context.close();
      }
    }
    await server.close();
  }
} finally {
  await browser.close();
}
console.log(`howto: ${written} pictures written`);
