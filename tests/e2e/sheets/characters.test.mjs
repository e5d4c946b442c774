// The characters page and the picker in both builds, on the real rosters and move lists.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, startHarness } from "../harness.mjs";

const shots = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "build", "test-output", "sheets");
mkdirSync(shots, { recursive: true });

let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

const entry = '[data-testid="char-entry"]';
const withLang = (lang) => ({ fn: (l) => localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang: l })), arg: lang });
const names = (page) => page.$$eval(entry, (els) => els.map((e) => e.getAttribute("data-name")));
// Font subsets load as text needs them: wait until none is pending before a screenshot.
const fontsSettled = (page) => page.evaluate(async () => {
  for (let i = 0; i < 20; i++) {
    await document.fonts.ready;
    await new Promise((r) => setTimeout(r, 100));
    if (document.fonts.status === "loaded") return;
  }
});
const storeJson = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);

async function openPage(build, lang = "ja", opts = {}) {
  const { page, context, origin, errors } = await h.newPage({ build, init: withLang(lang), ...opts });
  await page.goto(origin + "/characters");
  await page.waitForSelector(entry);
  return { page, context, origin, errors };
}

const expectFirstLast = { tekken8: ["Alisa", "Bob", 42], sf6: ["Luke", "Arjun", 32] };

for (const build of ["tekken8", "sf6"]) {
  describe(`characters page of the ${build} build`, () => {
    it("lists the roster in roster order and keeps a screenshot in each language", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context, errors } = await openPage(build, lang);
        const list = await names(page);
        const [first, last, n] = expectFirstLast[build];
        assert.equal(list.length, n);
        assert.equal(list[0], first);
        assert.equal(list.at(-1), last);
        if (build === "tekken8") assert.ok(list.indexOf("Zafina") < list.indexOf("Eddy"), "launch characters before the added ones");
        // Nothing clipped: every label fits its tile.
        const clipped = await page.$$eval(`${entry} span[title]`, (els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent));
        assert.deepEqual(clipped, []);
        await fontsSettled(page);
        await page.screenshot({ path: join(shots, `characters-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });

    it("opens a character's sheets from the list, creating both, and marks played without opening", async () => {
      const { page, context, origin } = await openPage(build);
      const target = build === "sf6" ? "Ken" : "Jin";
      const tile = page.locator(`${entry}[data-name="${target}"]`);
      await tile.locator('[data-testid="char-entry-played"]').click();
      assert.equal(await tile.locator('[data-testid="char-entry-played"]').getAttribute("aria-pressed"), "true");
      assert.equal(new URL(page.url()).pathname, "/characters");
      const plan = await tile.locator('[data-testid="char-entry-plan"]').textContent();
      assert.equal(plan, build === "sf6" ? "0/19" : "0/18");
      if (build === "tekken8") {
        assert.equal(await page.locator(`${entry}[data-name="Bryan"] [data-testid="char-entry-plan"]`).textContent(), "0/19");
      }
      await tile.focus();
      await page.keyboard.press("Enter");
      await page.waitForURL(/\/sheet\?/);
      const url = new URL(page.url());
      assert.equal(url.searchParams.get("tab"), "opponent");
      const sheets = await storeJson(page, "toravel.sheets.v1");
      const chars = await storeJson(page, "toravel.characters.v1");
      const byId = (id) => sheets.find((s) => s.id === id);
      const charOf = (s) => chars.find((c) => c.id === s.characterId);
      assert.equal(charOf(byId(url.searchParams.get("opp"))).nameEn, target);
      assert.equal(charOf(byId(url.searchParams.get("your"))).nameEn, build === "sf6" ? "Ryu" : "Bryan");
      const opp = byId(url.searchParams.get("opp"));
      assert.equal(opp.planSeeded, 11);
      if (build === "tekken8") {
        const moveCards = opp.cards.filter((c) => c.tab === "moves");
        assert.ok(moveCards.length >= 2, "default move cards from the real move list");
        assert.ok(moveCards[0].lines.every((l) => l.moveRef.startsWith("Jin-")));
      }
      // Back on the page the opened character shows as started only once something is filled.
      await page.goto(origin + "/characters");
      await page.waitForSelector(entry);
      assert.equal(await page.locator(`${entry}[data-name="${target}"]`).getAttribute("data-state"), "none");
      await closeContext(context);
    });

    it("finds characters in the picker with NFKC and kana folding, moves with the grid keys and picks with Enter", async () => {
      const { page, context } = await openPage(build);
      await page.keyboard.press("Control+k");
      await page.waitForSelector('[data-testid="char-picker-grid"]');
      assert.equal(await page.textContent('[data-testid="char-picker-title"]'), "相手キャラを選ぶ");
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `picker-${build}-ja.png`) });
      const cells = () => page.$$eval('[data-testid="char-picker-cell"]', (els) => els.map((e) => e.textContent));
      const search = '[data-testid="char-picker-search"]';
      if (build === "tekken8") {
        await page.fill(search, "ＪＩＮ");
        assert.deepEqual(await cells(), ["DEVIL JIN", "JIN"]);
        await page.fill(search, "じん");
        assert.deepEqual(await cells(), ["DEVIL JIN", "JIN"]);
        await page.fill(search, "ｶｽﾞﾔ");
        assert.deepEqual(await cells(), ["KAZUYA"]);
      } else {
        await page.fill(search, "ごうき");
        assert.deepEqual(await cells(), ["GOUKI"]);
        await page.fill(search, "VEGA");
        assert.deepEqual(await cells(), ["VEGA"]);
      }
      await page.fill(search, "zzzz");
      await page.waitForSelector('[data-testid="char-picker-empty"]');
      await page.fill(search, "");
      const cols = await page.$eval('[data-testid="char-picker-grid"]', (g) => getComputedStyle(g).gridTemplateColumns.split(" ").length);
      if (build === "sf6") assert.equal(cols, 4);
      const all = await cells();
      await page.keyboard.press("ArrowRight"); // shows the cursor on the first cell
      await page.keyboard.press("ArrowRight");
      await page.keyboard.press("ArrowDown");
      const want = all[1 + cols];
      assert.equal(await page.textContent('[data-testid="char-picker-cell"][aria-selected="true"]'), want);
      await page.evaluate(() => window.addEventListener("toravel:char-picked", (e) => (window.__picked = e.detail), { once: true }));
      await page.keyboard.press("Enter");
      await page.waitForURL(/\/sheet\?/);
      const detail = await page.evaluate(() => window.__picked);
      assert.equal(detail.role, "opponent");
      const sheets = await storeJson(page, "toravel.sheets.v1");
      const chars = await storeJson(page, "toravel.characters.v1");
      const opp = sheets.find((s) => s.id === new URL(page.url()).searchParams.get("opp"));
      assert.equal(chars.find((c) => c.id === opp.characterId).nameEn, detail.nameEn);
      await closeContext(context);
    });

    it("lists a local character outside the roster once, and a local roster character not twice", async () => {
      const seed = (game) => {
        localStorage.setItem("toravel.games.v1", JSON.stringify([{ id: game, name: "g", slug: game }]));
        localStorage.setItem(
          "toravel.characters.v1",
          JSON.stringify([
            { id: "char-jin", gameId: game, name: "ジン", nameEn: "Jin" },
            { id: "char-x", gameId: game, name: "オリジナル", nameEn: "Original Guy" },
          ]),
        );
      };
      const { page, context } = await openPage(build, "ja", { init: { fn: seed, arg: build } });
      const list = await names(page);
      // In Street Fighter 6 "Jin" is a character of the user's own, listed after the roster.
      assert.equal(list.filter((n) => n === "Jin").length, 1);
      assert.equal(list.at(-1), "Original Guy");
      await page.click('[data-testid="chars-open-picker"]');
      await page.fill('[data-testid="char-picker-search"]', "オリジナル");
      assert.equal(await page.getAttribute('[data-testid="char-picker-cell"]', "title"), "オリジナル（カスタム）");
      await page.keyboard.press("Escape");
      await page.waitForSelector('[data-testid="char-picker"]', { state: "detached" });
      await closeContext(context);
    });
  });
}
