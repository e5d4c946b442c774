// The /recap page's tests in Chromium: the seeded May 2025 they open, the test application of each
// build served, and reading the page's images back. The tests are in recap.test.mjs (the images in
// every language) and recapPost.test.mjs (saving and the month rules), each with its own servers.
import { after, before } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterFrames, launchChromium, newContext } from "../harness.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
export const shots = join(here, "..", "..", "..", "build", "test-output", "recap");
const fakeShellSource = readFileSync(join(here, "..", "fakeShell.js"), "utf8");
const H = 3_600_000;

// May 2025 in the machine's time zone: matches on several days and play sessions across the month.
const local = (d, h, m = 0) => new Date(2025, 4, d, h, m).getTime();
const records = [];
for (let d = 1; d <= 31; d += 2) {
  for (let i = 0; i < (d % 5) + 1; i++) {
    const res = (d + i) % 3 === 0 ? "loss" : (d + i) % 7 === 0 ? "draw" : "win";
    records.push({ id: `m${d}-${i}`, gameId: "tekken8", source: d % 4 ? "auto" : "wavu", onlineMode: i % 2 ? "unranked" : "ranked", yourCharId: i % 3 ? "c-jin" : "c-kaz", oppCharId: ["c-kaz", "c-lili", "c-paul", "c-law"][(d + i) % 4], result: res, games: res === "win" ? ["win", "loss", "win"] : res === "loss" ? ["loss", "loss"] : ["win", "loss", "draw"], createdAt: new Date(local(d, 20, i * 9)).toISOString() });
  }
}
records.push({ id: "manual", gameId: "tekken8", source: "manual", onlineMode: "ranked", oppCharId: "c-kaz", result: "win", createdAt: new Date(local(3, 12)).toISOString() });
const sessions = [];
for (let d = 2; d <= 30; d += 3) sessions.push({ s: local(d, 21), e: local(d, 21) + ((d % 4) + 1) * H });
sessions.push({ s: local(10, 9), e: local(10, 13, 30) }, { s: local(17, 10), e: local(17, 12) });
const characters = [
  ["c-jin", "仁", "Jin"],
  ["c-kaz", "一八", "Kazuya"],
  ["c-lili", "リリ", "Lili"],
  ["c-paul", "ポール", "Paul"],
  ["c-law", "ロウ", "Law"],
].map(([id, name, nameEn]) => ({ id, gameId: "tekken8", name, nameEn }));

let browser;
/** The test application of each build the file opens (`tk8`, `sf6` once served). */
export let tk8, sf6;

/** Before the file's tests: Chromium and the test application of `games`; closed after them. */
export function useRecapSites(games) {
  before(async () => {
    mkdirSync(shots, { recursive: true });
    [tk8, sf6] = await Promise.all(["tekken8", "sf6"].map((g) => (games.includes(g) ? servePagesApp(g, ["recap"]) : null)));
    browser = await launchChromium();
  });
  after(async () => {
    await browser?.close();
    await tk8?.close();
    await sf6?.close();
  });
}

/**
 * `store`: further local-storage entries (key → value text) set before the page loads; `prepare`:
 * called with the context before the page opens (to hold a request, say).
 */
export async function open(site, path, { lang = "ja", seeded = true, shell = null, store = {}, prepare = null } = {}) {
  const context = await newContext(browser, { viewport: { width: 1280, height: 1000 } });
  if (shell) await context.addInitScript({ content: fakeShellSource.replace("__CONFIG__", JSON.stringify(shell)) });
  await context.addInitScript(
    ([lang, seeded, records, sessions, characters, store]) => {
      if (sessionStorage.getItem("rc.init")) return;
      sessionStorage.setItem("rc.init", "1");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang }));
      for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
      if (seeded) {
        localStorage.setItem("toravel.matchlogs.v1", JSON.stringify(records));
        localStorage.setItem("toravel.playtime.v1", JSON.stringify(sessions));
        localStorage.setItem("toravel.characters.v1", JSON.stringify(characters));
      }
    },
    [lang, seeded, records, sessions, characters, store],
  );
  if (prepare) await prepare(context);
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(site.origin + path);
  return { page, context, errors };
}

/** The PNG bytes behind an image of the page. */
export async function pngOf(page, testid) {
  const bytes = await page.locator(`[data-testid="${testid}"]`).evaluate(async (img) => Array.from(new Uint8Array(await (await fetch(img.src)).arrayBuffer())));
  return Buffer.from(bytes);
}

/** Width and height from a PNG's header, after checking its signature and first chunk. */
export function pngSize(buf) {
  assert.deepEqual([...buf.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(buf.subarray(12, 16).toString("latin1"), "IHDR");
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

/** Pixels of a region of an image that stand out from the image's background (drawn marks). */
export function inkIn(page, testid, [x, y, w, h]) {
  return page.locator(`[data-testid="${testid}"]`).evaluate(
    async (img, [x, y, w, h]) => {
      const bitmap = await createImageBitmap(await (await fetch(img.src)).blob());
      const c = new OffscreenCanvas(bitmap.width, bitmap.height);
      const ctx = c.getContext("2d");
      ctx.drawImage(bitmap, 0, 0);
      const bg = ctx.getImageData(bitmap.width - 4, bitmap.height - 4, 1, 1).data;
      const d = ctx.getImageData(x, y, w, h).data;
      let n = 0;
      for (let i = 0; i < d.length; i += 4) if (Math.abs(d[i] - bg[0]) + Math.abs(d[i + 1] - bg[1]) + Math.abs(d[i + 2] - bg[2]) > 150) n++;
      return n;
    },
    [x, y, w, h],
  );
}

export async function imagesReady(page) {
  await page.locator('[data-testid="recap-image-activity"]').waitFor();
  await page.locator('[data-testid="recap-image-online"]').waitFor();
  await page.evaluate(() => document.fonts.ready);
  await afterFrames(page, 2);
}

