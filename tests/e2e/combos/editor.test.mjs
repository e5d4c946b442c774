// The sheet's combos section and the combo editor in both builds, without a data service: the
// section with own combos and an adopted copy in three languages; a combo written with a starter
// picked from the move search, a move and a part put into the recipe, saved with Ctrl+Enter; the
// closing question of a new combo; and the combo handed to the drill editor.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startHarness } from "../harness.mjs";
import { shotDir } from "../log/loadTs.mjs";
import { storeInit } from "../log/seed.mjs";
import { useSf6Fixture } from "../sheetpage/seed.mjs";

let h;
const shots = join(shotDir(), "..", "combos");
before(async () => {
  h = await startHarness();
  mkdirSync(shots, { recursive: true });
});
after(async () => {
  await h?.close();
});

const T0 = "2026-12-01T10:00:00.000Z";
const GAME = {
  tekken8: { you: "Bryan", opp: "Jin", part: "tornado", label: "T!" },
  sf6: { you: "Ryu", opp: "Ken", part: "dr", label: "DR" },
};

function seed(build, lang) {
  const g = GAME[build];
  const sheet = (id, characterId) => ({ id, gameId: build, characterId, createdAt: T0, updatedAt: T0, touched: true, planSeeded: 11, movesSeeded: 1, cards: [], notes: [] });
  const combo = (id, over) => ({ id, gameId: build, charId: "char-opp", createdAt: T0, updatedAt: T0, ...over });
  const label = g.label;
  return {
    "toravel.games.v1": JSON.stringify([{ id: build, name: build, slug: build }]),
    "toravel.characters.v1": JSON.stringify([
      { id: "char-you", gameId: build, name: g.you, nameEn: g.you },
      { id: "char-opp", gameId: build, name: g.opp, nameEn: g.opp },
    ]),
    "toravel.sheets.v1": JSON.stringify([sheet("sheet-opp", "char-opp"), sheet("sheet-you", "char-you")]),
    "toravel.combos.v1": JSON.stringify([
      combo("combo-a", { name: "基本コンボ Basic", order: 0, recipe: `1,2 → ${label} → dash → 1,2`, refs: [{ id: `part:${g.part}`, name: label, cmd: "" }], starters: [{ id: `${g.opp}-1`, name: "Jab", cmd: build === "sf6" ? "5LP" : "1", damage: 57 }], note: "壁際では最後を変える" }),
      combo("combo-b", { name: "<img src=x onerror=alert(1)> stays text", order: 1, recipe: "b+1 → 2" }),
      combo("combo-copy", { name: "Adopted wall combo", order: 0, recipe: "d+2 → W!", refs: [{ id: "part:wall", name: "W!", cmd: "" }], srcId: "00000000-0000-4000-8000-00000000000c" }),
      combo("combo-king", { charId: "char-you", name: "someone else's", order: 0, recipe: "x" }),
    ]),
    "toravel.comboOpen.v1": "1",
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true, planView: "grid" }),
  };
}

const SHEET = "/sheet?your=sheet-you&opp=sheet-opp&tab=opponent";
async function open(build, lang = "ja") {
  const ctx = await h.newPage({ build, init: storeInit(seed(build, lang)), width: 1280, height: 900 });
  if (build === "sf6") await useSf6Fixture(ctx.context);
  await ctx.page.goto(ctx.origin + SHEET);
  await ctx.page.getByTestId("combos-section").waitFor();
  return ctx;
}
const settle = async (page) => {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
};
const stored = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.combos.v1") ?? "[]"));

for (const build of ["tekken8", "sf6"]) {
  const g = GAME[build];
  describe(`combos on the ${build} sheet`, () => {
    it("lists the character's own combos, then the adopted copy, in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context, errors } = await open(build, lang);
        const own = page.getByTestId("combos-own").getByTestId("combo-card");
        await own.first().waitFor();
        assert.deepEqual(await own.getByTestId("combo-name").allInnerTexts(), ["基本コンボ Basic", "<img src=x onerror=alert(1)> stays text"]);
        assert.equal(await page.getByTestId("combos-section").locator("img").count(), 0);
        assert.equal(await page.getByTestId("combos-adopted").getByTestId("combo-card").count(), 1);
        const part = page.getByTestId("combos-own").locator(`[data-part="part:${g.part}"]`);
        assert.equal(await part.innerText(), g.label);
        assert.ok((await part.getAttribute("title")).length > 0, "a part shows its full name as tip");
        await page.getByTestId("combos-section").scrollIntoViewIfNeeded();
        await settle(page);
        await page.getByTestId("sheet-section-combo").screenshot({ path: join(shots, `section-${build}-${lang}.png`) });
        await own.first().click();
        await page.getByTestId("combo-editor").waitFor();
        await settle(page);
        await page.screenshot({ path: join(shots, `editor-${build}-${lang}.png`) });
        assert.deepEqual(errors, [], `${build} ${lang}`);
        await context.close();
      }
    });

    it("writes a combo with a picked starter, a move and a part in the recipe, and saves it with Ctrl+Enter", async () => {
      const { page, context, errors } = await open(build);
      await page.getByTestId("combos-add").click();
      const editor = page.getByTestId("combo-editor");
      await editor.waitFor();
      assert.equal(await page.getByTestId("combo-save").isDisabled(), true, "blank name and recipe");
      // a starter from the move search, its damage typed as 1000
      await page.getByTestId("starter-pick").click();
      await page.getByTestId("move-palette").getByTestId("move-row").first().click();
      await page.getByTestId("starter").waitFor();
      await page.getByTestId("starter-damage").fill("1000");
      assert.equal(await page.getByTestId("starter-damage").inputValue(), "100");
      // the recipe: typed, then a move from the search and a part after it
      await page.getByTestId("combo-recipe-view").click();
      await page.getByTestId("combo-recipe-input").fill("1,2");
      await page.getByTestId("find-recipe").click();
      const row = page.getByTestId("move-palette").getByTestId("move-row").nth(1);
      await row.click();
      await page.keyboard.press("Escape");
      await page.getByTestId(`part-${g.part}`).click();
      await page.getByTestId("combo-name-view").click();
      await page.getByTestId("combo-name-input").fill("新しいコンボ");
      await page.getByTestId("combo-name-input").press("Control+Enter");
      await page.getByText("コンボを保存しました").waitFor();
      const saved = (await stored(page)).find((c) => c.name === "新しいコンボ");
      assert.ok(saved, "the combo is stored");
      assert.match(saved.id, /^combo-/);
      assert.equal(saved.charId, "char-opp");
      assert.equal(saved.starters.length, 1);
      assert.equal(saved.starters[0].damage, 100);
      const parts = saved.recipe.split(" → ");
      assert.equal(parts.length, 3, `a separator before the move and before the part: ${saved.recipe}`);
      assert.equal(parts[0], "1,2");
      assert.equal(parts[2], g.label);
      assert.deepEqual(saved.refs.map((r) => r.id).slice(-1), [`part:${g.part}`]);
      assert.equal(saved.order, 2, "after the character's own combos");
      await page.getByTestId("combos-own").getByTestId("combo-card").nth(2).waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    });

    it("asks before a new combo with text is given up, and hands a saved combo to the drill editor", async () => {
      const { page, context, errors } = await open(build);
      await page.getByTestId("combos-add").click();
      await page.getByTestId("combo-recipe-view").click();
      await page.getByTestId("combo-recipe-input").fill("1,2");
      await page.getByTestId("combo-x").click();
      await page.getByText("作成をやめますか？").waitFor();
      await page.getByTestId("confirm-ok").click();
      await page.getByTestId("combo-editor").waitFor({ state: "detached" });
      assert.equal((await stored(page)).length, 4, "nothing saved");
      // an existing combo: changes refuse the drill; without changes the drill editor opens filled
      await page.getByTestId("combos-own").getByTestId("combo-card").first().click();
      await page.getByTestId("combo-note-view").click();
      await page.getByTestId("combo-note-input").fill("changed");
      await page.getByTestId("combo-practice").click();
      await page.getByText("先にコンボを保存してください").waitFor();
      await page.getByTestId("combo-note-view").click();
      await page.getByTestId("combo-note-input").fill("壁際では最後を変える");
      await page.getByTestId("combo-practice").click();
      await page.getByTestId("drill-editor").waitFor();
      assert.match(await page.getByTestId("drill-name-view").innerText(), /基本コンボ Basic\s*の練習/);
      const memo = await page.getByTestId("drill-memo-view").innerText();
      assert.match(memo, /始動技：/);
      assert.match(memo, /→ 1,2/);
      await page.getByTestId("drill-save").click();
      const drills = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.practice.v1") ?? "[]"));
      assert.equal(drills.length, 1);
      assert.deepEqual([drills[0].comboId, drills[0].label, drills[0].yourCharId], ["combo-a", "exCombo", "char-opp"]);
      await page.getByTestId("combos-own").getByTestId("combo-card").first().click();
      assert.equal(await page.getByTestId("combo-practice").innerText(), "練習に追加済み");
      assert.deepEqual(errors, []);
      await context.close();
    });
  });
}
