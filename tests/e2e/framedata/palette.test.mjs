// The move palette on a test page in both builds: the real TEKKEN 8 list, and for Street Fighter 6
// the synthetic fixture (its modern commands and conditions are not in the shipped data).
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { cpSync, mkdirSync, mkdtempSync, rmSync, copyFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { serveFolder } from "../staticServer.mjs";
import { closeContext, htmlDragTo, launchChromium, refusingContext } from "../harness.mjs";
import { langTextsPlugin } from "../../../scripts/langTexts.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
// The Japanese and Korean faces come in unicode-range pieces: ask for the ones the page's text needs.
const fontsLoaded = (page) =>
  page.evaluate(async () => {
    const text = document.body.innerText;
    await Promise.all(["Noto Sans JP Variable", "Noto Sans KR Variable"].map((f) => document.fonts.load(`14px "${f}"`, text)));
    await document.fonts.ready;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  });

const shots = join(root, "test-output", "framedata");
mkdirSync(shots, { recursive: true });

async function buildKit(game) {
  const { build } = await import("vite");
  const react = (await import("@vitejs/plugin-react")).default;
  const outDir = mkdtempSync(join(tmpdir(), `toravel-palette-${game}-`));
  await build({
    configFile: false,
    root: join(here, "kit"),
    logLevel: "error",
    publicDir: false,
    plugins: [react(), langTextsPlugin()],
    define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) },
    build: { outDir, emptyOutDir: true, reportCompressedSize: false, chunkSizeWarningLimit: 8192 },
  });
  copyFileSync(join(outDir, "index.html"), join(outDir, "404.html"));
  if (game === "sf6") cpSync(join(root, "tests", "web", "framedata", "fixtures", "synthetic-sf6"), join(outDir, "framedata", "sf6"), { recursive: true });
  else cpSync(join(root, "public", "framedata", "t8"), join(outDir, "framedata", "t8"), { recursive: true });
  return { outDir, server: await serveFolder(outDir) };
}

let browser;
const kits = {};
before(async () => {
  kits.tekken8 = await buildKit("tekken8");
  kits.sf6 = await buildKit("sf6");
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  for (const k of Object.values(kits)) {
    await k.server.close();
    rmSync(k.outDir, { recursive: true, force: true });
  }
});

async function open(game, { lang = "en", query = "", width = 1100 } = {}) {
  const origin = kits[game].server.origin;
  const { context } = await refusingContext(browser, [origin], { viewport: { width, height: 820 } });
  await context.addInitScript((l) => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l })), lang);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(origin + "/" + query);
  await page.waitForSelector('[data-testid="move-palette"] [data-testid="move-row"]');
  return { page, context, errors };
}

const log = (page) => page.evaluate(() => window.__palette);
const q = '[data-testid="palette-query"]';

describe("move palette, TEKKEN 8", () => {
  it("focuses the field, moves the selection with the arrows and picks with Enter", async () => {
    const { page, context, errors } = await open("tekken8");
    await page.waitForFunction(() => document.activeElement?.getAttribute("data-testid") === "palette-query");
    await page.keyboard.type("df1");
    await page.waitForFunction(() => /moves$/.test(document.querySelector('[data-testid="palette-count"]')?.textContent ?? ""));
    const rows = await page.$$eval('[data-testid="move-palette"] [data-testid="move-row"]', (r) => r.map((e) => e.getAttribute("data-move-id")));
    assert.ok(rows.includes("Jin-df+1"), rows.join(" "));
    assert.equal(await page.getAttribute('[data-testid="move-row"][aria-selected="true"]', "data-move-id"), rows[0]);
    await page.keyboard.press("ArrowDown");
    assert.equal(await page.getAttribute('[data-testid="move-row"][aria-selected="true"]', "data-move-id"), rows[1]);
    await page.keyboard.press("Enter");
    const [[kind, payload]] = await log(page);
    assert.equal(kind, "pick");
    assert.equal(payload.id, rows[1]);
    assert.ok(payload.cmd && payload.text);
    await fontsLoaded(page);
    await page.screenshot({ path: join(shots, "palette-tekken8-en.png") });
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("inserts instead of picking when the text editor asks, and drags the same payload", async () => {
    const { page, context } = await open("tekken8", { query: "?mode=insert" });
    await page.fill(q, "Left Right Combo");
    const row = '[data-testid="move-palette"] [data-move-id="Jin-1,2"]';
    await page.waitForSelector(row);
    await htmlDragTo(page, row, '[data-testid="drop"]');
    await page.click(row);
    const entries = await log(page);
    const expected = { id: "Jin-1,2", cmd: "1,2", text: "Left Right Combo" };
    assert.deepEqual(entries, [["drop", { k: "trvl-move", ...expected }], ["insert", expected]]);
    await closeContext(context);
  });

  it("types from the command pad in ten-key notation and walks the chips by keyboard", async () => {
    const { page, context } = await open("tekken8", { lang: "ja" });
    await page.click('[data-testid="pad-toggle"]');
    await page.waitForSelector('[data-testid="command-pad"]');
    await page.click('[data-testid="command-pad"] [aria-label="3"]');
    await page.click('[data-testid="command-pad"] [aria-label="RP"]');
    assert.equal(await page.inputValue(q), "3RP");
    await page.waitForSelector('[data-testid="move-palette"] [data-move-id="Jin-df+2"]');
    await fontsLoaded(page);
    await page.screenshot({ path: join(shots, "palette-tekken8-ja-pad.png") });
    await page.focus(q);
    await page.keyboard.press("ArrowUp");
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("data-testid"));
    assert.equal(await focused(), "flag-multi", "Up from the first row enters the last chip row");
    await page.keyboard.press("ArrowRight");
    assert.equal(await focused(), "flag-single");
    await page.keyboard.press("ArrowUp");
    assert.match(await focused(), /^(lvl|sort|step)-/);
    await page.keyboard.press("Escape");
    assert.equal(await focused(), "palette-query", "Escape leaves the chips first");
    await page.keyboard.press("Escape");
    await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
    await closeContext(context);
  });

  it("clears for a new search, takes search requests and closes on a press outside but not on its tab", async () => {
    const { page, context } = await open("tekken8");
    await page.fill(q, "uppercut");
    await page.click('[data-testid="lvl-m"]');
    await page.focus(q);
    await page.keyboard.press("Control+Shift+F");
    assert.equal(await page.inputValue(q), "");
    assert.equal(await page.getAttribute('[data-testid="lvl-m"]', "aria-pressed"), "false");
    await page.evaluate(() => window.dispatchEvent(new CustomEvent("toravel:find-move", { detail: { cmd: "1,2" } })));
    assert.equal(await page.inputValue(q), "1,2");
    await page.click('[data-testid="request"]', { force: true });
    await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
    await page.click('[data-testid="palette-tab"]');
    await page.waitForSelector('[data-testid="move-palette"]');
    await page.click('[data-testid="palette-tab"]');
    assert.ok(await page.$('[data-testid="move-palette"]'), "a press on the tab keeps it open");
    assert.equal(await page.inputValue(q), "Jab", "the search request set the query");
    await page.mouse.click(100, 150);
    await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
    await closeContext(context);
  });
});

describe("move palette on a narrow window", () => {
  it("shows only the chips that are on until the filters toggle opens them all", async () => {
    const { page, context } = await open("tekken8", { width: 520 });
    const chips = () => page.$$eval('[data-testid="filter-bar"] button', (b) => b.map((e) => e.getAttribute("data-testid")));
    assert.deepEqual(await chips(), ["pad-toggle", "filters-toggle"]);
    await page.click('[data-testid="filters-toggle"]');
    await page.click('[data-testid="flag-hom"]');
    await page.click('[data-testid="filters-toggle"]');
    assert.deepEqual(await chips(), ["pad-toggle", "filters-toggle", "flag-hom"]);
    await fontsLoaded(page);
    await page.screenshot({ path: join(shots, "palette-tekken8-narrow.png") });
    await closeContext(context);
  });
});

describe("move palette, Street Fighter 6 (synthetic moves)", () => {
  it("finds classic and modern commands and shows holds and conditions", async () => {
    const { page, context, errors } = await open("sf6", { lang: "ja" });
    await page.fill(q, "236P");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="move-palette"] [data-testid="move-row"]').length === 2);
    await page.fill(q, "");
    await page.waitForSelector('[data-move-id="Ryu-4HK"] .fd-chip-hold');
    assert.match(await page.textContent('[data-move-id="Ryu-MP>HP"]'), /ヒット時/);
    assert.match(await page.textContent('[data-move-id="Ryu-5LP"]'), /弱P/);
    await page.click('[data-testid="pad-toggle"]');
    await page.click('[data-testid="command-pad"] button:has-text("モダン")');
    await page.waitForFunction(() => /弱/.test(document.querySelector('[data-move-id="Ryu-5LP"]')?.textContent ?? "") && /モダン不可/.test(document.querySelector('[data-move-id="Ryu-2/3LP"]')?.textContent ?? ""));
    await fontsLoaded(page);
    await page.screenshot({ path: join(shots, "palette-sf6-ja-modern.png") });
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
