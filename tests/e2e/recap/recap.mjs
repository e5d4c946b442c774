// The /recap page in Chromium: a seeded May 2025 drawn into its images (decoded and checked for
// size and for drawn text), the post text, saving through the shell's command with the file names
// of the month, and the page's month rules. Screenshots of the page and the images themselves in
// both builds and all three languages go to build/test-output/recap/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { afterFrames, closeContext, launchChromium, newContext } from "../harness.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(here, "..", "..", "..", "build", "test-output", "recap");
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

let browser, tk8, sf6;
before(async () => {
  mkdirSync(shots, { recursive: true });
  [tk8, sf6] = await Promise.all([servePagesApp("tekken8", ["recap"]), servePagesApp("sf6", ["recap"])]);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await tk8?.close();
  await sf6?.close();
});

async function open(site, path, { lang = "ja", seeded = true, shell = null } = {}) {
  const context = await newContext(browser, { viewport: { width: 1280, height: 1000 } });
  if (shell) await context.addInitScript({ content: fakeShellSource.replace("__CONFIG__", JSON.stringify(shell)) });
  await context.addInitScript(
    ([lang, seeded, records, sessions, characters]) => {
      if (sessionStorage.getItem("rc.init")) return;
      sessionStorage.setItem("rc.init", "1");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang }));
      if (seeded) {
        localStorage.setItem("toravel.matchlogs.v1", JSON.stringify(records));
        localStorage.setItem("toravel.playtime.v1", JSON.stringify(sessions));
        localStorage.setItem("toravel.characters.v1", JSON.stringify(characters));
      }
    },
    [lang, seeded, records, sessions, characters],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(site.origin + path);
  return { page, context, errors };
}

/** The PNG bytes behind an image of the page. */
async function pngOf(page, testid) {
  const bytes = await page.locator(`[data-testid="${testid}"]`).evaluate(async (img) => Array.from(new Uint8Array(await (await fetch(img.src)).arrayBuffer())));
  return Buffer.from(bytes);
}

/** Width and height from a PNG's header, after checking its signature and first chunk. */
function pngSize(buf) {
  assert.deepEqual([...buf.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  assert.equal(buf.subarray(12, 16).toString("latin1"), "IHDR");
  return [buf.readUInt32BE(16), buf.readUInt32BE(20)];
}

/** Pixels of a region of an image that stand out from the image's background (drawn marks). */
function inkIn(page, testid, [x, y, w, h]) {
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

async function imagesReady(page) {
  await page.locator('[data-testid="recap-image-activity"]').waitFor();
  await page.locator('[data-testid="recap-image-online"]').waitFor();
  await page.evaluate(() => document.fonts.ready);
  await afterFrames(page, 2);
}

test("a seeded month is drawn into both images at 2400 × 1260 with their texts, in every language", async () => {
  for (const lang of ["ja", "en", "ko"]) {
    const { page, context, errors } = await open(tk8, "/recap/?month=2025-05", { lang });
    await imagesReady(page);
    assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-kind"), "combined");
    for (const which of ["activity", "online"]) {
      const png = await pngOf(page, `recap-image-${which}`);
      assert.deepEqual(pngSize(png), [2400, 1260], which);
      writeFileSync(join(shots, `recap-${which}-tekken8-${lang}.png`), png);
      // "TEKKEN 8" at (64, 152), the big figure at baseline 298, the calendar from (806, 148): all inked.
      assert.ok((await inkIn(page, `recap-image-${which}`, [128, 220, 500, 90])) > 2000, `${which}: the title is drawn`);
      assert.ok((await inkIn(page, `recap-image-${which}`, [128, 400, 600, 200])) > 4000, `${which}: the big figure is drawn`);
      assert.ok((await inkIn(page, `recap-image-${which}`, [1612, 250, 660, 60])) > 500, `${which}: the weekday names are drawn`);
    }
    const text = await page.locator('[data-testid="recap-posttext"]').textContent();
    assert.match(text, /#鉄拳8 #TEKKEN8 #TORAVEL$/);
    await page.evaluate(async () => {
      const text = document.body.innerText;
      for (const face of ["Noto Sans JP Variable", "Noto Sans KR Variable"]) await Promise.all([400, 700].map((w) => document.fonts.load(`${w} 16px "${face}"`, text)));
    });
    await afterFrames(page, 2);
    await page.screenshot({ path: join(shots, `recap-page-tekken8-${lang}.png`), fullPage: true });
    assert.deepEqual(errors, []);
    await closeContext(context);
  }
});

test("choosing what to post keeps one image checked and dims the other; saving twice gives two file names", async () => {
  const saved = [];
  const { page, context } = await open(tk8, "/recap/?month=2025-05&from=notice", { shell: { replies: {} } });
  await imagesReady(page);
  // The shell answers with the file name the command chose; the page says so.
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { value: "TORAVEL-2025-05-recap.png" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("ダウンロードに保存しました（TORAVEL-2025-05-recap.png）").waitFor();
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { value: "TORAVEL-2025-05-recap-2.png" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("ダウンロードに保存しました（TORAVEL-2025-05-recap-2.png）").waitFor();

  await page.locator('[data-testid="recap-pick-online"]').uncheck();
  assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-kind"), "activity");
  assert.match(await page.locator('[data-testid="recap-figure-online"]').getAttribute("class"), /rc-dim/);
  // The last checked box stays checked.
  await page.locator('[data-testid="recap-pick-activity"]').click();
  assert.equal(await page.locator('[data-testid="recap-pick-activity"]').isChecked(), true);
  await page.evaluate(() => window.__fakeShell.setReply("save_image_to_downloads", { reject: "PNG ではありません" }));
  await page.locator('[data-testid="recap-save"]').click();
  await page.getByText("⚠ 画像を保存できませんでした").waitFor();

  for (const c of await page.evaluate(() => window.__fakeShell.calls.filter((c) => c.cmd === "save_image_to_downloads").map((c) => c.args))) saved.push(c);
  assert.deepEqual(saved.map((a) => a.name), ["TORAVEL-2025-05-recap", "TORAVEL-2025-05-recap", "TORAVEL-2025-05-activity"]);
  for (const a of saved) assert.deepEqual(a.bytes.slice(0, 8), [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  // The combined image is the activity image above the online one.
  const combined = Buffer.from(saved[0].bytes);
  assert.deepEqual(pngSize(combined), [2400, 2520]);
  writeFileSync(join(shots, "recap-combined-tekken8-ja.png"), combined);
  await closeContext(context);
});

test("the month rules: a future or invalid month shows the previous one, an empty month says so", async () => {
  const now = new Date();
  const prev = new Date(now.getFullYear(), now.getMonth() - 1, 1);
  const prevKey = `${prev.getFullYear()}-${String(prev.getMonth() + 1).padStart(2, "0")}`;
  const next = new Date(now.getFullYear(), now.getMonth() + 1, 1);
  const nextKey = `${next.getFullYear()}-${String(next.getMonth() + 1).padStart(2, "0")}`;
  for (const [param, want] of [
    [nextKey, prevKey],
    ["2024-13", prevKey],
    ["", prevKey],
  ]) {
    const { page, context } = await open(tk8, "/recap/?month=" + param, { seeded: false });
    await page.locator('[data-testid="recap-empty"]').waitFor();
    assert.equal(await page.locator('[data-testid="recap-page"]').getAttribute("data-month"), want, param);
    assert.equal(await page.locator('[data-testid="recap-empty"]').textContent(), "この月の記録がまだありません");
    if (param === "") await page.screenshot({ path: join(shots, "recap-empty-tekken8-ja.png") });
    await closeContext(context);
  }
});

test("the Street Fighter 6 build has no recap and sends the route home", async () => {
  const { page, context } = await open(sf6, "/recap/?month=2025-05");
  await page.waitForURL((u) => u.pathname === "/");
  assert.equal(await page.locator('[data-testid="recap-page"]').count(), 0);
  await page.screenshot({ path: join(shots, "recap-sf6-ja.png") });
  await closeContext(context);
});
