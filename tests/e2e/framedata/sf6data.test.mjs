// The Street Fighter 6 build on its shipped frame data: a new Ryu sheet's move cards, finding Hadoken
// by name in the move search and on /search, the move hover's frames, a character the data does not
// cover yet, and the credits, in Japanese, English and Korean, with screenshots.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { closeContext, startHarness } from "../harness.mjs";
import { fontsSettled, hoverLine, openMatchup, readSheet, setLang, shotsDir } from "../sheetpage/seed.mjs";

const shots = join(shotsDir, "..", "framedata-sf6");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const LANGS = ["ja", "en", "ko"];
// What a user of each language types to find Hadoken: its name as the page shows it.
const HADOKEN_QUERY = { ja: "波動拳", en: "hadoken", ko: "Hadoken" };
const HADOKENS = ["Ryu-hadoken-light", "Ryu-hadoken-medium", "Ryu-hadoken-heavy", "Ryu-hadoken-od"];
const STARTUP = { ja: "16F", en: "i16", ko: "16F" };
const NO_DATA = { ja: "このキャラクターのフレームデータはまだありません", en: "This character has no frame data yet", ko: "이 캐릭터의 프레임 데이터는 아직 없습니다" };

const SHOWN = '[data-testid="move-hover-float"]:not([data-pending]) [data-testid="move-hover"]';

/** The user's own sheet (Ryu) of the Street Fighter 6 matchup, on its moves tab. */
async function openRyuMoves(lang) {
  const opened = await openMatchup(h, { build: "sf6", lang });
  const { page, origin, yourId, oppId } = opened;
  await page.goto(`${origin}/sheet?your=${yourId}&opp=${oppId}&tab=your`);
  await page.waitForSelector('[data-testid="sheet-page"]');
  await page.click('[data-testid="sheet-tab-moves"]');
  await page.waitForSelector('[data-testid="card-line"][data-move-ref="Ryu-hadoken-light"]');
  // The frame's dock floats over the bottom left corner and would take the pointer meant for a line.
  await page.addStyleTag({ content: '[data-testid="focus-dock"] { display: none !important; }' });
  return opened;
}

describe("Street Fighter 6 frame data on the sheet page", () => {
  it("starts a new Ryu sheet with move cards of real moves, and the hover shows a move's frames", async () => {
    for (const lang of LANGS) {
      const { page, context, errors, yourId } = await openRyuMoves(lang);
      const sheet = await readSheet(page, yourId);
      const cards = sheet.cards.filter((c) => c.tab === "moves");
      assert.deepEqual(cards.map((c) => c.label), ["下段", "ガードで有利", "無敵", "飛び道具"], lang);
      for (const c of cards) assert.ok(c.lines.length > 0 && c.lines.every((l) => l.moveRef?.startsWith("Ryu-") && l.cmd), `${lang} ${c.label}`);
      const projectiles = cards.find((c) => c.label === "飛び道具").lines.map((l) => l.moveRef);
      for (const id of HADOKENS) assert.ok(projectiles.includes(id), `${lang} ${id}`);

      await hoverLine(page, "Ryu-hadoken-light");
      const stats = await page.textContent(`${SHOWN} [data-testid="hover-stats"]`);
      assert.ok(stats.includes(STARTUP[lang]), `${lang} startup: ${stats}`);
      const results = await page.textContent(`${SHOWN} [data-testid="hover-results"]`);
      assert.match(results, /-5/, `${lang} block: ${results}`);
      assert.match(results, /\+1/, `${lang} hit: ${results}`);
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `ryu-moves-hover-${lang}.png`) });
      assert.deepEqual(errors, [], lang);
      await closeContext(context);
    }
  });

  it("finds Hadoken by the name the page shows in the move search, in every language", async () => {
    const { page, context, errors } = await openRyuMoves("ja");
    for (const lang of LANGS) {
      if (lang !== "ja") {
        await setLang(page, lang);
        await page.click('[data-testid="sheet-tab-moves"]');
      }
      await page.keyboard.press("Control+f");
      await page.waitForSelector('[data-testid="move-palette"] [data-testid="move-row"]');
      await page.fill('[data-testid="palette-query"]', HADOKEN_QUERY[lang]);
      await page.waitForFunction(
        (ids) => ids.every((id) => document.querySelector(`[data-testid="move-palette"] [data-move-id="${id}"]`)),
        HADOKENS,
      );
      const rows = await page.$$eval('[data-testid="move-palette"] [data-testid="move-row"]', (r) => r.map((e) => e.getAttribute("data-move-id")));
      assert.ok(rows.every((id) => /hadoken/.test(id)), `${lang}: ${rows.join(" ")}`);
      assert.match(await page.textContent('[data-testid="move-palette"] [data-testid="data-credit"]'), /4rays\/sf6-move-data/);
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `ryu-palette-hadoken-${lang}.png`) });
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="move-palette"]', { state: "detached" });
    }
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("says that a character without frame data has none, in the moves tab and the move search", async () => {
    for (const lang of LANGS) {
      const { page, context, errors } = await openMatchup(h, { build: "sf6", lang, opp: "Alex" });
      await page.click('[data-testid="sheet-tab-moves"]');
      assert.equal(await page.textContent('[data-testid="moves-no-data"]'), NO_DATA[lang]);
      await page.keyboard.press("Control+f");
      assert.equal(await page.textContent('[data-testid="palette-no-data"]'), NO_DATA[lang]);
      assert.equal(await page.$$eval('[data-testid="move-palette"] [data-testid="move-row"]', (r) => r.length), 0);
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `alex-no-data-${lang}.png`) });
      assert.deepEqual(errors, [], lang);
      await closeContext(context);
    }
  });
});

describe("Street Fighter 6 frame data on /search and in the credits", () => {
  it("finds Hadoken by name over every character, with the data's credit", async () => {
    for (const lang of LANGS) {
      const { page, context, origin, errors } = await h.newPage({ build: "sf6" });
      await page.addInitScript((l) => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l })), lang);
      await page.goto(origin + "/search/?q=" + encodeURIComponent(HADOKEN_QUERY[lang]));
      await page.waitForSelector('[data-testid="search-moves"] [data-move-id="Ryu-hadoken-light"]');
      const rows = await page.$$eval('[data-testid="search-moves"] [data-testid="move-row"]', (r) => r.map((e) => e.getAttribute("data-move-id")));
      assert.ok(rows.every((id) => /hadoken/i.test(id)), `${lang}: ${rows.join(" ")}`);
      assert.match(await page.textContent('[data-testid="data-credit"]'), /4rays\/sf6-move-data/);
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `search-hadoken-${lang}.png`), fullPage: true });
      // The page lists the first matches in roster order; the dialog lists every character's.
      await page.click('[data-testid="search-all-moves"]');
      await page.waitForSelector('[data-testid="all-move-group"][data-char="ken"] [data-move-id="Ken-hadoken-light"]');
      const groups = await page.$$eval('[data-testid="all-move-group"]', (g) => g.map((e) => e.getAttribute("data-char")));
      for (const c of ["ryu", "ken", "akuma"]) assert.ok(groups.includes(c), `${lang}: ${groups.join(" ")}`);
      assert.deepEqual(errors, [], lang);
      await closeContext(context);
    }
  });

  it("credits the shipped source in the settings' information tab", async () => {
    const { page, context, origin } = await h.newPage({ build: "sf6" });
    await page.addInitScript(() => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: "en" })));
    await page.goto(origin + "/settings");
    await page.click("[data-testid=settings-tab-info]");
    const about = '[data-testid="data-about-section"]';
    await page.waitForSelector(about);
    assert.match(await page.textContent(about), /4rays\/sf6-move-data \(MIT License\)/);
    assert.doesNotMatch(await page.textContent(about), /official site/i);
    assert.equal(await page.getAttribute(`${about} a[href="https://github.com/4rays/sf6-move-data"]`, "href"), "https://github.com/4rays/sf6-move-data");
    await fontsSettled(page);
    await page.screenshot({ path: join(shots, "settings-credits-en.png"), fullPage: true });
    await closeContext(context);
  });
});
