// The log pages and the match editor on a seeded store of 300 records, in both builds: figures
// against the statistics module, pager shapes, filters, the period never written as "all", outside
// texts as text, the editor's save rules, confirms and keyboard, and screenshots in three languages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, startHarness } from "../harness.mjs";
import { loadTs, shotDir } from "./loadTs.mjs";
import { seedStore, storeInit } from "./seed.mjs";

let h;
let stats;
const shots = shotDir();
before(async () => {
  h = await startHarness();
  stats = await loadTs("lib/matchlog/stats.ts");
  names = await loadTs("lib/characters/rosters.ts");
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

async function open(build, path, { lang = "ja", count = 300, width = 1280, height = 900 } = {}) {
  const store = seedStore({ game: build, count, lang });
  const records = JSON.parse(store["toravel.matchlogs.v1"]);
  const chars = JSON.parse(store["toravel.characters.v1"]);
  const shell = { label: build === "sf6" ? "sf6" : "main" };
  const ctx = await h.newPage({ build, shell, width, height, init: storeInit(store) });
  await ctx.page.goto(ctx.origin + path);
  await ctx.page.waitForSelector("main.lg-page");
  return { ...ctx, records, chars };
}

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
  await page.evaluate(() => document.fonts.ready);
}

const text = (page, sel) => page.locator(sel).first().innerText();
// The address changes before React has rendered the new page: wait for the text, then compare.
async function countIs(page, want) {
  const sel = '[data-testid="list-count"]';
  await page.waitForFunction(([s, w]) => document.querySelector(s)?.innerText === w, [sel, want], { timeout: 15_000 }).catch(() => {});
  assert.equal(await text(page, sel), want);
}
let names;
const nameOf = (chars, id, build, lang) => names.characterLabel(chars.find((c) => c.id === id).nameEn, lang, build);
const storedLogs = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.matchlogs.v1")));

for (const build of ["tekken8", "sf6"]) {
  describe(`log pages of the ${build} build`, () => {
    it("shows the statistics module's figures on /log and keeps screenshots in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context, records, chars, errors } = await open(build, "/log", { lang });
        const recent = stats.newestFirst(records).slice(0, 5);
        const rows = page.locator('[data-testid="recent"] [data-testid="log-row"]');
        assert.equal(await rows.count(), 5);
        for (let i = 0; i < 5; i++) assert.equal(await rows.nth(i).getAttribute("data-id"), recent[i].id);
        assert.equal(await rows.nth(0).locator('[data-testid="opp-char"]').innerText(), nameOf(chars, recent[0].oppCharId, build, lang));
        const opp = stats.byOpponent(records, "deficit").slice(0, 5);
        const oppRows = page.locator('[data-testid="by-opponent"] [data-testid="opp-row"]');
        assert.equal(await oppRows.count(), opp.length);
        const first = await oppRows.nth(0).innerText();
        assert.ok(first.includes(nameOf(chars, opp[0].charId, build, lang)), first);
        assert.ok(first.includes(`${opp[0].win}W ${opp[0].loss}L`), first);
        const shares = stats.groupShares(records);
        for (const s of shares) {
          const label = await page.locator(`[data-testid="radar"] [data-group="${s.group}"]`).evaluate((g) => g.textContent);
          assert.ok(label.endsWith(" " + s.matches), label);
        }
        await settle(page);
        await page.screenshot({ path: join(shots, `log-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });

    it("shows the picked day's summary and links its records", async () => {
      const probe = seedStore({ game: build, count: 300 });
      const records = JSON.parse(probe["toravel.matchlogs.v1"]);
      const day = stats.localDateKey(stats.newestFirst(records)[3].createdAt);
      const want = stats.daySummary(records, day);
      const { page, context } = await open(build, `/log?date=${day}`);
      const panel = await text(page, '[data-testid="panel-matches"]');
      assert.ok(panel.includes(`${want.matches.total}マッチ`), panel);
      assert.ok(panel.includes(`${want.matches.win}W ${want.matches.loss}L`), panel);
      await page.click('[data-testid="see-day-logs"]');
      await page.waitForURL(/\/log\/list\?date=/);
      await countIs(page, `${want.logs.length}マッチ`);
      await closeContext(context);
    });

    it("pages, filters by name and never writes the period all into the address", async () => {
      const { page, context, records } = await open(build, "/log/list?period=week");
      const week = stats.filterByPeriod(records, "week");
      await countIs(page, `${week.length}マッチ`);
      await page.click('[data-period="all"]');
      await page.waitForURL((u) => u.pathname === "/log/list" && u.search === "");
      await countIs(page, `${records.length}マッチ`);
      const pager = page.locator('[data-testid="pager"]');
      const shape = async () => (await pager.innerText()).split(/\s+/).filter((s) => /^\d+$|^…$/.test(s)).join(" ");
      assert.equal(await shape(), "1 2 … 30");
      await pager.getByRole("button", { name: "30", exact: true }).click();
      await pager.getByRole("button", { name: "29", exact: true }).click();
      for (const p of ["28", "27", "26"]) await pager.getByRole("button", { name: p, exact: true }).click();
      assert.equal(await shape(), "1 … 25 26 27 … 30");
      const name = stats.opponentNameOptions(records)[0];
      await page.locator('[data-testid="name-option"]', { hasText: name }).first().click();
      const byName = stats.recordsOfOpponentName(records, name);
      await countIs(page, `${byName.length}マッチ`);
      assert.equal(new URL(page.url()).searchParams.get("name"), name);
      assert.ok(!page.url().includes("period="));
      await closeContext(context);
    });

    it("renders memos and player names as text, with only web links and their ids encoded", async () => {
      const { page, context } = await open(build, "/log/list");
      assert.equal(await page.locator(".lg-rows img").count(), 0);
      const memos = await page.locator('[data-testid="memo"]').allInnerTexts();
      let pageNo = 1;
      const all = [...memos];
      while (!all.some((m) => m.includes("<img")) && pageNo < 30) {
        pageNo++;
        await page.click('[data-testid="pager-next"]');
        all.push(...(await page.locator('[data-testid="memo"]').allInnerTexts()));
        assert.equal(await page.locator(".lg-rows img, .lg-rows b").count(), 0);
      }
      assert.ok(all.some((m) => m.includes("<img src=x onerror=alert(1)>")));
      for (const a of await page.locator('[data-testid="memo"] a').all()) {
        assert.match(await a.getAttribute("href"), /^https?:\/\//);
        assert.equal(await a.getAttribute("rel"), "noopener noreferrer");
      }
      const links = await page.locator('[data-testid="player-link"]').evaluateAll((els) => els.map((e) => e.getAttribute("href")));
      assert.ok(links.every((l) => l.startsWith("/log/player?id=") && !/[<> ]/.test(l)), links.join());
      await closeContext(context);
    });

    it("records a match by keyboard: cursor to the tags when complete, Ctrl+Enter saves", async () => {
      const { page, context, records, chars } = await open(build, "/log");
      await page.click('[data-testid="record-match"]');
      await page.waitForSelector('[data-testid="match-editor"]');
      // The save button is only marked disabled (it keeps the cursor), so the click goes through.
      await page.locator('[data-testid="editor-save"]').dispatchEvent("click");
      await page.keyboard.press("Control+Enter");
      assert.equal((await storedLogs(page)).length, records.length, "nothing is saved without an opponent and games");
      await page.click('[data-testid="editor-opp"]');
      await page.fill('[data-testid="char-picker-search"]', chars[3].nameEn);
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-cursor") === "win");
      await page.keyboard.press("Enter");
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-cursor")), "loss");
      await page.keyboard.press("Enter");
      await page.keyboard.press("Backspace");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-cursor")?.startsWith("tag:"));
      await page.keyboard.press("Space");
      await page.keyboard.press("Control+Enter");
      await page.waitForSelector('[data-testid="match-editor"]', { state: "detached" });
      const saved = (await storedLogs(page)).find((r) => !records.some((x) => x.id === r.id));
      assert.equal(saved.oppCharId, chars[3].id);
      assert.deepEqual(saved.games, ["win", "win"]);
      assert.equal(saved.result, "win");
      assert.equal(saved.source, "manual");
      assert.equal(saved.tags.length, 1);
      assert.equal(saved.yourCharId, stats.newestFirst(records)[0].yourCharId);
      await closeContext(context);
    });

    it("opens the how-to guide from beside the record button and from the editor's head, with no button beside it on a phone", async () => {
      const { page, context } = await open(build, "/log", { count: 20 });
      assert.equal(await page.getAttribute('[data-testid="record-howto"]', "title"), "使い方");
      await page.click('[data-testid="record-howto"]');
      await page.waitForSelector('[data-testid="howto-guide"]');
      await page.click('[data-testid="howto-close"]');
      await page.waitForSelector('[data-testid="howto-guide"]', { state: "detached" });
      await page.click('[data-testid="record-match"]');
      await page.waitForSelector('[data-testid="match-editor"]');
      await page.click('[data-testid="editor-howto"]');
      await page.waitForSelector('[data-testid="howto-guide"]');
      // the guide is over the editor, and Escape closes the guide first
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="howto-guide"]', { state: "detached" });
      assert.equal(await page.locator('[data-testid="match-editor"]').count(), 1);
      await settle(page);
      await page.screenshot({ path: join(shots, `editor-howto-${build}-ja.png`) });
      await closeContext(context);

      const phone = await open(build, "/log", { count: 20, width: 390, height: 800 });
      await phone.page.waitForSelector('[data-testid="record-match"]');
      assert.equal(await phone.page.locator('[data-testid="record-howto"]').count(), 0);
      await closeContext(phone.context);
    });

    it("keeps an Enter typed in the character picker before the roster has arrived", async () => {
      const store = seedStore({ game: build, count: 20, lang: "ja" });
      const chars = JSON.parse(store["toravel.characters.v1"]);
      const ctx = await h.newPage({ build, shell: { label: build === "sf6" ? "sf6" : "main" }, width: 1280, height: 900, init: storeInit(store) });
      const { page, context } = ctx;
      let release;
      const held = new Promise((r) => (release = r));
      await context.route("**/index.json", async (route) => {
        await held;
        await route.continue();
      });
      await page.goto(ctx.origin + "/log");
      await page.waitForSelector("main.lg-page");
      await page.click('[data-testid="record-match"]');
      await page.waitForSelector('[data-testid="match-editor"]');
      await page.click('[data-testid="editor-opp"]');
      await page.waitForSelector('[data-testid="char-picker-loading"]');
      await page.fill('[data-testid="char-picker-search"]', chars[3].nameEn);
      await page.keyboard.press("Enter");
      assert.equal(await page.locator('[data-testid="char-picker"]').count(), 1, "the picker waits for the roster");
      release();
      await page.waitForSelector('[data-testid="char-picker"]', { state: "detached" });
      await page.waitForFunction(() => document.activeElement?.getAttribute("data-cursor") === "win");
      await closeContext(context);
    });

    it("moves the cursor between the characters and the game buttons", async () => {
      const { page, context } = await open(build, "/log");
      await page.locator('[data-testid="recent"] [data-testid="log-row"]').first().click();
      await page.focus('[data-testid="editor-win"]');
      const path = [];
      for (const key of ["ArrowLeft", "ArrowLeft", "ArrowRight", "ArrowRight", "ArrowDown"]) {
        await page.keyboard.press(key);
        path.push(await page.evaluate(() => document.activeElement?.getAttribute("data-cursor")));
      }
      assert.deepEqual(path, ["opp", "your", "opp", "win", "loss"]);
      await closeContext(context);
    });

    it("asks before overwriting an edit and before discarding one, and cuts a long memo", async () => {
      const { page, context, records } = await open(build, "/log");
      const row = page.locator('[data-testid="recent"] [data-testid="log-row"]').first();
      const id = await row.getAttribute("data-id");
      await row.click();
      await page.fill('[data-testid="editor-memo"]', "x".repeat(1200));
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="confirm-ok"]');
      await page.click('[data-testid="confirm-ok"]');
      await page.waitForSelector('[data-testid="match-editor"]', { state: "detached" });
      assert.deepEqual((await storedLogs(page)).find((r) => r.id === id), records.find((r) => r.id === id));
      await row.click();
      await page.fill('[data-testid="editor-memo"]', "y".repeat(1200));
      await settle(page);
      await page.screenshot({ path: join(shots, `editor-${build}-ja.png`) });
      await page.keyboard.press("Control+Enter");
      await page.waitForSelector('[data-testid="confirm-ok"]');
      await page.click('[data-testid="confirm-ok"]');
      await page.waitForSelector('[data-testid="match-editor"]', { state: "detached" });
      const saved = (await storedLogs(page)).find((r) => r.id === id);
      assert.equal(saved.memo, "y".repeat(1000));
      assert.equal(saved.source, "manual");
      await closeContext(context);
    });

    it("keeps editor screenshots in English and Korean", async () => {
      for (const lang of ["en", "ko"]) {
        const { page, context } = await open(build, "/log", { lang });
        await page.click('[data-testid="record-match"]');
        await page.waitForSelector('[data-testid="match-editor"]');
        await page.click('[data-testid="editor-win"]');
        await settle(page);
        await page.screenshot({ path: join(shots, `editor-${build}-${lang}.png`) });
        await closeContext(context);
      }
    });

    it("shows one opponent player's record with the Hangul reading in Japanese", async () => {
      const { page, context, records } = await open(build, "/log/player?id=" + encodeURIComponent("name:박지성"));
      assert.equal(await text(page, '[data-testid="player-name"]'), "박지성（パクジソン）");
      const mine = records.filter((r) => r.oppNoteKey === "name:박지성" || (!r.oppTekkenId && r.oppName === "박지성"));
      const s = stats.summarize(mine);
      assert.ok((await text(page, '[data-testid="player-summary"]')).includes(`${s.win}W ${s.loss}L`));
      assert.equal(await page.locator('[data-testid="player-char-row"]').count(), new Set(mine.map((r) => r.oppCharId)).size);
      await page.locator('[data-testid="pnote-add-common"]').click();
      await page.keyboard.type("watch the low");
      await page.locator('[data-testid="player-summary"]').click();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.opponents.v1") || "{}")["name:박지성"]?.lines?.[0]?.text === "watch the low");
      await settle(page);
      await page.screenshot({ path: join(shots, `player-${build}-ja.png`), fullPage: true });
      await closeContext(context);
    });

    it("lists every opponent character with its losing margin", async () => {
      const { page, context, records } = await open(build, "/log/opponents");
      const rows = stats.byOpponent(records, "deficit");
      assert.equal(await page.locator('[data-testid="opp-row"]').count(), rows.length);
      const d = rows[0].deficit;
      assert.equal(await text(page, '[data-testid="deficit"]'), d > 0 ? `-${d}` : d < 0 ? `+${-d}` : "±0");
      await page.locator('[data-testid="opp-row"]').first().click();
      await page.waitForURL(/opp=/);
      await page.waitForSelector('[data-testid="memos"]');
      // the character's name in the title is the button that changes it
      assert.equal(await page.getAttribute('[data-testid="pick-opponent"]', "title"), "キャラを変える");
      await settle(page);
      await page.screenshot({ path: join(shots, `opponent-${build}-ja.png`), fullPage: true });
      await closeContext(context);
    });
  });
}
