// What the bundled page fonts cost: their bytes in out/ and, brotli-packed as the page table packs
// every file, in the executable; and the first paint of /settings in Chromium with the fonts and
// with their requests refused, interleaved loads of the same run, medians with the ratio.
// Usage: npm run build && node bench/settings/fonts.mjs [loads]
import { chromium } from "playwright-core";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { brotliCompressSync, constants } from "node:zlib";
import { serveFolder } from "../../tests/e2e/staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const loads = Number(process.argv[2] ?? 7);

function files(dir, out = []) {
  for (const name of readdirSync(dir)) {
    const full = join(dir, name);
    if (statSync(full).isDirectory()) files(full, out);
    else out.push(full);
  }
  return out;
}

for (const dir of ["out", "out-sf6"]) {
  const all = files(join(root, dir));
  const fonts = all.filter((f) => f.endsWith(".woff2"));
  const total = all.reduce((n, f) => n + statSync(f).size, 0);
  const fontBytes = fonts.reduce((n, f) => n + statSync(f).size, 0);
  let packed = 0;
  if (dir === "out") {
    for (const f of fonts) packed += brotliCompressSync(readFileSync(f), { params: { [constants.BROTLI_PARAM_QUALITY]: 9 } }).length;
  }
  console.log(
    `${dir}/: ${fonts.length} font files, ${(fontBytes / 1048576).toFixed(2)} MiB of ${(total / 1048576).toFixed(2)} MiB` +
      (dir === "out" ? `; in the executable's page table about ${(packed / 1048576).toFixed(2)} MiB` : " (resource folder beside the executable)"),
  );
}

const server = await serveFolder(join(root, "out"));
const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM ?? "/usr/bin/chromium",
  headless: true,
  args: ["--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking", "--disable-component-update", "--disable-sync"],
});
async function paint(withFonts) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 860 } });
  await context.route("**/*", (route) => {
    const url = route.request().url();
    if (!url.startsWith(server.origin) || (!withFonts && url.endsWith(".woff2"))) return route.abort();
    return route.continue();
  });
  await context.addInitScript(() => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "ja" })));
  const page = await context.newPage();
  await page.goto(server.origin + "/settings");
  await page.waitForSelector("[data-testid=settings-page]");
  const ms = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const hit = () => performance.getEntriesByName("first-contentful-paint")[0]?.startTime;
        const t = hit();
        if (t !== undefined) return resolve(t);
        new PerformanceObserver(() => resolve(hit())).observe({ type: "paint", buffered: true });
      }),
  );
  await context.close();
  return ms;
}
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const withF = [];
const without = [];
await paint(true); // warm-up
for (let i = 0; i < loads; i++) {
  without.push(await paint(false));
  withF.push(await paint(true));
}
await browser.close();
await server.close();
const a = median(without);
const b = median(withF);
console.log(`/settings first contentful paint, median of ${loads}: without fonts ${a.toFixed(0)} ms, with fonts ${b.toFixed(0)} ms, ratio ${(b / a).toFixed(2)}`);
