// The practice pages in both builds on a fixed clock: the list with the facts the match log gives,
// the drill page, the editor and the practice-menu page without a service, in three languages; then
// a drill made, checked off with a note and unchecked through the pages.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, startHarness } from "../harness.mjs";
import { loadTs, shotDir } from "../log/loadTs.mjs";
import { storeInit } from "../log/seed.mjs";

let h;
let texts;
const shots = join(shotDir(), "..", "practice");
before(async () => {
  h = await startHarness();
  texts = await loadTs("lib/texts/texts.ts");
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const DAY = 86_400_000;
const NOW = new Date(2026, 4, 20, 21, 30).getTime(); // a Wednesday evening, local time
const pad = (n) => String(n).padStart(2, "0");
const dateOf = (ms) => { const d = new Date(ms); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const iso = (ms) => new Date(ms).toISOString();

const CHARS = {
  tekken8: [["char-jin", "仁", "Jin"], ["char-kazuya", "一八", "Kazuya"], ["char-king", "キング", "King"]],
  sf6: [["char-ryu", "リュウ", "Ryu"], ["char-ken", "ケン", "Ken"], ["char-juri", "ジュリ", "Juri"]],
};
const LOW = { tekken8: "exLowGuard", sf6: "exAntiAir" };

function seed(build, lang) {
  const [you, opp, other] = CHARS[build].map(([id]) => id);
  const drills = [
    { id: "prac-a", gameId: build, name: "下段を見てからしゃがみガード Low block on reaction", memo: "10回連続でできるまで", charId: opp, yourCharId: you, label: LOW[build], order: 0, createdAt: iso(NOW - 40 * DAY), updatedAt: iso(NOW - 40 * DAY) },
    { id: "prac-b", gameId: build, name: "投げ抜け", label: "exThrowBreak", order: 1, createdAt: iso(NOW - 30 * DAY), updatedAt: iso(NOW - 30 * DAY) },
    { id: "prac-c", gameId: build, name: "<img src=x onerror=alert(1)> stays text", memo: "確認", order: 2, createdAt: iso(NOW - 20 * DAY), updatedAt: iso(NOW - 20 * DAY) },
    { id: "prac-copy", gameId: build, name: "Adopted drill from the community", srcId: "00000000-0000-4000-8000-00000000000a", label: "hitConfirm", order: 0, createdAt: iso(NOW - 10 * DAY), updatedAt: iso(NOW - 10 * DAY) },
    { id: "prac-old", gameId: build, name: "Archived drill", archivedAt: iso(NOW - 5 * DAY), order: 3, createdAt: iso(NOW - 50 * DAY), updatedAt: iso(NOW - 5 * DAY) },
  ];
  const checks = [];
  for (const i of [0, 1, 3, 6, 8, 15, 22, 40]) checks.push({ itemId: "prac-a", date: dateOf(NOW - i * DAY), updatedAt: iso(NOW - i * DAY), ...(i === 1 ? { memo: "7回まで連続で成功" } : i === 8 ? { memo: "Reacted late twice" } : {}) });
  checks.push({ itemId: "prac-b", date: dateOf(NOW - 2 * DAY), updatedAt: iso(NOW - 2 * DAY) });
  const logs = [];
  for (let i = 0; i < 5; i++) logs.push({ id: `mlog-${i}`, gameId: build, yourCharId: you, oppCharId: opp, result: "loss", source: "manual", createdAt: iso(NOW - (i + 1) * DAY), tags: [LOW[build]] });
  logs.push({ id: "mlog-t", gameId: build, yourCharId: you, oppCharId: other, result: "loss", source: "manual", createdAt: iso(NOW - 2 * DAY), tags: ["exThrowBreak", "overAggressive"] });
  // 31 days ago: outside the facts' 30 days
  logs.push({ id: "mlog-old", gameId: build, yourCharId: you, oppCharId: other, result: "loss", source: "manual", createdAt: iso(NOW - 31 * DAY), tags: ["exAntiMash"] });
  return {
    "toravel.games.v1": JSON.stringify([{ id: build, name: build === "sf6" ? "Street Fighter 6" : "Tekken 8", slug: build }]),
    "toravel.characters.v1": JSON.stringify(CHARS[build].map(([id, name, nameEn]) => ({ id, gameId: build, name, nameEn }))),
    "toravel.matchlogs.v1": JSON.stringify(logs),
    "toravel.practice.v1": JSON.stringify(drills),
    "toravel.practicechecks.v1": JSON.stringify(checks),
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true }),
  };
}

async function open(build, path, { lang = "ja", store = seed(build, lang), width = 1280, height = 900 } = {}) {
  const shell = { label: build === "sf6" ? "sf6" : "main" };
  const ctx = await h.newPage({ build, shell, width, height, init: storeInit(store) });
  await ctx.page.clock.setFixedTime(NOW);
  await ctx.page.goto(ctx.origin + path);
  return ctx;
}

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
}

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "[]"), key);

for (const build of ["tekken8", "sf6"]) {
  describe(`practice pages of the ${build} build`, () => {
    it("lists drills, copies and the archive with the facts of the last 30 days, in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = (k) => texts.lookupText(k, lang, build);
        const { page, context, errors } = await open(build, "/practice", { lang });
        await page.waitForSelector('[data-testid="practice-page"] [data-testid="drill-row"]');
        const names = await page.locator('[data-testid="drill-row"] [data-testid="drill-link"]').allInnerTexts();
        assert.deepEqual(names.map((n) => n.replace(/\s+/g, " ").trim()), [
          "下段を見てからしゃがみガード Low block on reaction",
          "投げ抜け",
          "<img src=x onerror=alert(1)> stays text",
          `${t("practice.adoptedMark")}Adopted drill from the community`,
        ]);
        assert.equal(await page.locator('[data-testid="practice-page"] img').count(), 0, "a drill's name is text, never markup");
        // the seven days of the first drill: checked 6, 3 and 1 days ago and today
        const dots = await page.locator('[data-testid="drill-row"]').first().locator(".pr-dot").evaluateAll((els) => els.map((e) => e.classList.contains("on")));
        assert.deepEqual(dots, [true, false, false, true, false, true, true]);
        assert.equal(await page.locator('[data-testid="done-today"]').first().isChecked(), true);
        // facts: the low-guard tag against the opponent (5), the throw tag against another (1); nothing
        // from 31 days ago. Each chip is a group named "category × character" with its count as its
        // tooltip, holding the category's button and the character's link.
        const chips = page.locator('[data-testid="fact-chip"]');
        const facts = await chips.evaluateAll((els) =>
          els.map((el) => ({
            role: el.getAttribute("role"),
            name: el.getAttribute("aria-label"),
            tip: el.getAttribute("title"),
            buttons: [...el.querySelectorAll("button")].map((b) => b.textContent),
            links: [...el.querySelectorAll("a")].map((a) => [a.textContent, a.getAttribute("href")]),
            count: el.querySelector("b")?.textContent,
          })),
        );
        const shown = facts.map((f) => f.links[0]?.[0] ?? "");
        assert.match(shown[0] ?? "", new RegExp(`^${CHARS[build][1][2]}$`, "i"));
        assert.match(shown[1] ?? "", new RegExp(`^${CHARS[build][2][2]}$`, "i"));
        const fact = (tag, [id], opp, n) => ({
          role: "group",
          name: `${t(`logtag.${tag}`)} × ${opp}`,
          tip: texts.fillCounts(t("practice.factMatches"), { n }, lang),
          buttons: [t(`logtag.${tag}`)],
          links: [[opp, `/log/opponents?opp=${id}`]],
          count: String(n),
        });
        assert.deepEqual(facts, [fact(LOW[build], CHARS[build][1], shown[0], 5), fact("exThrowBreak", CHARS[build][2], shown[1], 1)]);
        // as a screen reader meets them: the group by its name, the button by its visible text
        const lowChip = page.getByRole("group", { name: facts[0].name, exact: true });
        assert.equal(await lowChip.getByRole("button", { name: t(`logtag.${LOW[build]}`), exact: true }).count(), 1);
        assert.doesNotMatch(await page.locator('[data-testid="practice-facts"]').innerText(), new RegExp(t("logtag.exAntiMash")));
        await page.locator('[data-testid="archive-toggle"]').click();
        await page.getByText("Archived drill").waitFor();
        await settle(page);
        await page.screenshot({ path: join(shots, `practice-${build}-${lang}.png`), fullPage: true });
        // a fact chip's button drafts a drill with its category and opponent
        await lowChip.getByRole("button").press("Enter");
        await page.locator('[data-testid="drill-editor"]').waitFor();
        assert.equal(await page.locator(`[data-testid="cat-${LOW[build]}"]`).getAttribute("aria-pressed"), "true");
        assert.match(await page.locator('[data-testid="char-opp"]').innerText(), new RegExp(CHARS[build][1][2], "i"));
        await settle(page);
        await page.screenshot({ path: join(shots, `editor-${build}-${lang}.png`), fullPage: false });
        await page.keyboard.press("Escape");
        await page.locator('[data-testid="drill-editor"]').waitFor({ state: "detached" });

        await page.goto(`${new URL(page.url()).origin}/practice/item?id=prac-a`);
        await page.locator('[data-testid="drill-page"]').waitFor();
        assert.equal(await page.locator('[data-testid="month-days"]').innerText(), texts.fill(t("practice.monthDays"), { n: 6 }));
        assert.equal(await page.locator('[data-testid="total-days"]').innerText(), texts.fill(t("practice.totalDays"), { n: 8 }));
        assert.deepEqual(await page.locator('[data-testid="memo-list"] li span').allInnerTexts(), ["7回まで連続で成功", "Reacted late twice"]);
        // the graph counts this month's five tagged matches against the drill's opponent
        await page.locator('[data-testid="drill-graph"] .pr-bar.now').waitFor();
        assert.match(await page.locator('[data-testid="drill-graph"] .pr-bar.now').innerText(), /^5\n/);
        await settle(page);
        await page.screenshot({ path: join(shots, `item-${build}-${lang}.png`), fullPage: true });

        await page.goto(`${new URL(page.url()).origin}/practicemenu`);
        await page.getByText(t("pmpage.unavailable")).waitFor();
        await page.screenshot({ path: join(shots, `practicemenu-unconfigured-${build}-${lang}.png`) });
        assert.deepEqual(errors, [], `${build} ${lang}`);
        await closeContext(context);
      }
    });

    it("makes a drill, checks it off with a note, and unchecking asks before the note goes", async () => {
      const { page, context, errors } = await open(build, "/practice", { lang: "en" });
      await page.locator('[data-testid="drill-row"]').first().waitFor();
      await page.locator('[data-testid="add-drill"]').click();
      await page.locator('[data-testid="drill-editor"]').waitFor();
      assert.equal(await page.locator('[data-testid="drill-save"]').isDisabled(), true, "no save without a name");
      await page.locator('[data-testid="drill-name-view"]').click();
      await page.locator('[data-testid="drill-name-input"]').fill("  Whiff punish drill  ");
      await page.locator('[data-testid="cat-charControl"]').click();
      // closing with changes asks first; staying keeps the text
      await page.locator('[data-testid="drill-cancel"]').click();
      await page.getByText("Stop creating this drill?").waitFor();
      await page.locator('[data-testid="confirm-cancel"]').click();
      await page.keyboard.press("Control+Enter");
      await page.getByText("Drill saved").waitFor();
      const saved = (await stored(page, "toravel.practice.v1")).find((d) => d.name === "Whiff punish drill");
      assert.ok(saved, "saved trimmed");
      assert.equal(saved.label, "charControl");
      assert.equal(saved.order, 4, "largest order 3 + 1");
      assert.equal(saved.gameId, build);
      const row = page.locator('[data-testid="drill-row"]', { hasText: "Whiff punish drill" });
      await row.locator('[data-testid="done-today"]').check();
      await row.locator('[data-testid="drill-link"]').click();
      await page.locator('[data-testid="drill-page"]').waitFor();
      await page.locator('[data-testid="today-note"]').fill("  landed 8 of 10 ");
      await page.locator('[data-testid="archive"]').focus();
      await page.waitForFunction((id) => JSON.parse(localStorage.getItem("toravel.practicechecks.v1")).some((c) => c.itemId === id && c.memo === "landed 8 of 10"), saved.id);
      await page.locator('[data-testid="item-done-today"]').click();
      await page.getByText("Unmark today as done?").waitFor();
      await page.locator('[data-testid="confirm-ok"]').click();
      await page.getByText("Today unmarked").waitFor();
      const checks = await stored(page, "toravel.practicechecks.v1");
      assert.equal(checks.some((c) => c.itemId === saved.id), false, "the note went with the check");
      assert.equal(await page.locator('[data-testid="today-note"]').isDisabled(), true);
      const graves = await stored(page, "toravel.practicechecks.deleted.v1");
      assert.deepEqual(graves.map((g) => [g.itemId, g.date]), [[saved.id, dateOf(NOW)]]);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}

describe("a long practice list", () => {
  it("comes in whole and in order, own drills before copies, and its last row checks off", async () => {
    const base = seed("tekken8", "en");
    const drills = [];
    for (let i = 0; i < 150; i++) drills.push({ id: `own-${i}`, gameId: "tekken8", name: `Own drill ${i}`, order: i, createdAt: iso(NOW - 60 * DAY), updatedAt: iso(NOW - 60 * DAY) });
    for (let i = 0; i < 20; i++) drills.push({ id: `copy-${i}`, gameId: "tekken8", name: `Copied drill ${i}`, srcId: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}`, order: i, createdAt: iso(NOW - 60 * DAY), updatedAt: iso(NOW - 60 * DAY) });
    drills.push({ id: "gone", gameId: "tekken8", name: "Archived long ago", archivedAt: iso(NOW - 50 * DAY), order: 150, createdAt: iso(NOW - 60 * DAY), updatedAt: iso(NOW - 50 * DAY) });
    const { page, context, errors } = await open("tekken8", "/practice", { lang: "en", store: { ...base, "toravel.practice.v1": JSON.stringify(drills.reverse()), "toravel.practicechecks.v1": "[]" } });
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="drill-row"]').length === 170);
    const ids = await page.locator('[data-testid="drill-row"]').evaluateAll((els) => els.map((e) => e.dataset.id));
    assert.deepEqual(ids, [...Array.from({ length: 150 }, (_, i) => `own-${i}`), ...Array.from({ length: 20 }, (_, i) => `copy-${i}`)]);
    assert.equal(await page.locator("hr.pr-sep").count(), 1);
    const last = page.locator('[data-testid="drill-row"][data-id="copy-19"] [data-testid="done-today"]');
    await last.check();
    await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.practicechecks.v1") ?? "[]").some((c) => c.itemId === "copy-19"));
    assert.equal(await last.isChecked(), true);
    assert.equal(await page.locator('[data-testid="drill-row"]').count(), 170);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
