// The playtime views in both builds on a held clock: /playtime with a year of sessions and with
// none, the header clock panel with a running session, the address's date and month rules, and
// screenshots in three languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, startHarness } from "../harness.mjs";
import { loadTs, shotDir } from "../log/loadTs.mjs";
import { storeInit } from "../log/seed.mjs";

let h;
let stats;
let texts;
const shots = join(shotDir(), "..", "playtime");
before(async () => {
  h = await startHarness();
  stats = await loadTs("lib/playtime/stats.ts");
  texts = await loadTs("lib/texts/texts.ts");
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const MIN = 60_000;
// Local wall times: the browser runs in the same zone as this process.
const at = (y, mo, d, hh = 0, mm = 0) => new Date(y, mo - 1, d, hh, mm).getTime();
const NOW = at(2026, 5, 20, 21, 30); // a Wednesday evening
const RUNNING = { s: at(2026, 5, 20, 20, 0), l: at(2026, 5, 20, 21, 20), m: false };

/** A year of evenings, most days, 30 minutes to 3 hours; one session across midnight. */
function yearOfSessions() {
  const out = [];
  for (let i = 1; i <= 365; i++) {
    if ((i * 7) % 10 >= 7) continue;
    const day = new Date(2026, 4, 20 - i);
    const s = new Date(day.getFullYear(), day.getMonth(), day.getDate(), 18 + (i % 3), (i * 13) % 60).getTime();
    out.push({ s, e: s + (30 + ((i * 37) % 150)) * MIN });
  }
  out.push({ s: at(2026, 5, 18, 23, 30), e: at(2026, 5, 19, 0, 45) });
  return out.sort((a, b) => a.s - b.s);
}

const tFor = (lang, build) => (key) => texts.lookupText(key, lang, build);

async function open(build, path, { lang = "ja", sessions = [], running = null, width = 1280, height = 900 } = {}) {
  const store = { "toravel.settings.v1": JSON.stringify({ lang, playtime: true, residency: true }), "toravel.playtime.v1": JSON.stringify(sessions) };
  const doc = JSON.stringify({ v: 1, off: false, open: running, sessions: [] });
  const shell = { label: build === "sf6" ? "sf6" : "main", replies: { playtime_pull: { value: doc } } };
  const ctx = await h.newPage({ build, shell, width, height, init: storeInit(store) });
  await ctx.page.clock.setFixedTime(NOW);
  await ctx.page.goto(ctx.origin + path);
  await ctx.page.waitForSelector('[data-testid="playtime-page"]');
  return ctx;
}

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
}

for (const build of ["tekken8", "sf6"]) {
  describe(`playtime views of the ${build} build`, () => {
    it("shows the month's figures from the statistics and a year of sessions, in three languages", async () => {
      const sessions = yearOfSessions();
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const { page, context, errors } = await open(build, "/playtime", { lang, sessions, running: RUNNING });
        const merged = stats.mergeRunning(sessions, RUNNING);
        const month = stats.monthStats(merged, "2026-05");
        // Today's running piece is shown as running. It comes from the shell's playtime file,
        // answered after the page's first render: once it shows, the figures include it.
        const runningText = lang === "ja" ? "20:00〜起動中" : texts.fill(t("playtime.runningSince"), { time: "20:00" });
        await page.locator('[data-testid="playtime-detail"]', { hasText: runningText }).waitFor();
        const figures = await page.locator('[data-testid="playtime-figures"]').innerText();
        assert.ok(figures.includes(stats.formatDuration(month.total, t)), figures);
        assert.ok(figures.includes(stats.formatDuration(month.longest, t)), figures);
        const insight = stats.insight(stats.clipToWeeks(merged, 12, NOW));
        if (insight) assert.equal(await page.locator('[data-testid="playtime-insight"]').innerText(), stats.insightText(insight, t));
        await settle(page);
        await page.screenshot({ path: join(shots, `playtime-year-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });

    it("splits the session across midnight and lists the next day's piece from 00:00", async () => {
      const { page, context } = await open(build, "/playtime?date=2026-05-19", { sessions: yearOfSessions() });
      const rows = await page.locator(".pt-pieces li .pt-range").allInnerTexts();
      assert.equal(rows[0], "00:00〜00:45");
      await page.locator('[data-testid="playtime-day-2026-05-18"]').click();
      const prev = await page.locator(".pt-pieces li .pt-range").allInnerTexts();
      assert.equal(prev.at(-1), "23:30〜24:00");
      await closeContext(context);
    });

    it("falls back to today for a future or malformed date and a month after this one", async () => {
      for (const q of ["?date=2026-05-21", "?date=2026-02-30", "?date=x", "?month=2026-06"]) {
        const { page, context } = await open(build, "/playtime" + q, { sessions: yearOfSessions() });
        assert.equal(await page.locator('[data-testid="playtime-day-2026-05-20"]').getAttribute("aria-pressed"), "true", q);
        assert.equal(await page.locator('[data-testid="playtime-next"]').isDisabled(), true, q);
        assert.equal(await page.locator('[data-testid="playtime-day-2026-05-21"]').isDisabled(), true, q);
        await closeContext(context);
      }
      const { page, context } = await open(build, "/playtime?month=2026-03", { sessions: yearOfSessions() });
      assert.equal(await page.locator('[data-testid="playtime-month"]').getAttribute("aria-pressed"), "true");
      await closeContext(context);
    });

    it("says nothing is recorded yet on an empty store, in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const { page, context, errors } = await open(build, "/playtime", { lang });
        assert.equal(await page.locator('[data-testid="playtime-day-empty"]').innerText(), t("playtime.empty"));
        assert.equal(await page.locator('[data-testid="playtime-insight"]').count(), 0);
        await settle(page);
        await page.screenshot({ path: join(shots, `playtime-empty-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });

    it("opens the header clock panel with today's pieces and the running one, and closes it on Escape", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const sessions = [{ s: at(2026, 5, 20, 9, 5), e: at(2026, 5, 20, 10, 40) }];
        const { page, context } = await open(build, "/playtime", { lang, sessions, running: RUNNING });
        const button = page.locator('[data-testid="tool-playtime"]');
        await page.waitForFunction(() => document.querySelector('[data-testid="tool-playtime"] [data-level]') !== null);
        await button.click();
        const rows = await page.locator('[data-testid="playtime-panel-rows"] > div').allInnerTexts();
        const running = lang === "ja" ? "20:00〜起動中" : texts.fill(t("playtime.runningSince"), { time: "20:00" });
        assert.deepEqual(rows, [`09:05${t("headerplaytime.rangeSep")}10:40`, running]);
        const head = await page.locator('[data-testid="playtime-panel"] .trvl-panel-head').innerText();
        assert.ok(head.includes(stats.formatDuration(95 * MIN + 80 * MIN, t)), head);
        await settle(page);
        await page.screenshot({ path: join(shots, `header-panel-${build}-${lang}.png`), clip: { x: 0, y: 0, width: 1280, height: 420 } });
        await page.keyboard.press("Escape");
        await page.waitForSelector('[data-testid="playtime-panel"]', { state: "detached" });
        await closeContext(context);
      }
    });
  });
}
