// Combos shared by user A and adopted by user B through the real gateway and database, in both
// builds: on the /combos feed page (adopt, the read-only copy on the sheet, undo on the adopted tab)
// and in the sheet's community list (check box on and off). Screenshots in three languages.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { launchChromium, newContext, until } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";
import { shotDir } from "../log/loadTs.mjs";

const root = join(import.meta.dirname, "..", "..", "..");
const shots = join(shotDir(), "..", "combos");
let svc, browser, sites, reader;

const GAME = {
  tekken8: { char: "kazuya", name: "Kazuya", other: "king", otherName: "King", recipe: "d+1 → T! → W!", part: "part:tornado" },
  sf6: { char: "ken", name: "Ken", other: "juri", otherName: "Juri", recipe: "2LP → DR → 5HP", part: "part:dr" },
};
const T0 = "2026-12-01T10:00:00.000Z";

const combos = (rows) => ({ table: "contrib_combos", conflict: "user_id,combo_id", idColumn: "combo_id", rows, tombstones: [] });

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  sites = { tekken8: await serveFolder(join(root, "out")), sf6: await serveFolder(join(root, "out-sf6")) };
  browser = await launchChromium();
  for (const [game, g] of Object.entries(GAME)) {
    const a = await communityPage(svc, `combo-author-${game}@test`, { game });
    await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    const label = g.part === "part:tornado" ? "T!" : "DR";
    await a.mod.uploadRows(a.client, a.user.id, combos([
      {
        combo_id: "c1", char_id: g.char, name: "基本の壁コンボ", recipe: g.recipe, note: "<img src=x onerror=alert(1)> stays text",
        starters: [{ id: `${g.name}-s1`, name: "Starter", cmd: game === "sf6" ? "2LP" : "d+1", damage: 62 }],
        refs: [{ id: g.part, name: label, cmd: "" }], forked: false, lang: "ja",
      },
      { combo_id: "c2", char_id: g.other, name: "Wall carry", recipe: "1,2 → dash → 1,2", note: null, starters: null, refs: null, forked: false, lang: "en" },
    ]), "combos");
  }
});

let readers = 0;
async function newReader() {
  const user = await svc.users.create({ email: `combo-reader-${++readers}@test`, password: "pw-reader" });
  reader = { user, session: await svc.users.signIn(user.id) };
}

after(async () => {
  await browser?.close();
  for (const s of Object.values(sites ?? {})) await s.close();
  await svc?.stop();
});

function store(game, lang) {
  const g = GAME[game];
  const sheet = (id, characterId) => ({ id, gameId: game, characterId, createdAt: T0, updatedAt: T0, touched: true, planSeeded: 11, movesSeeded: 1, cards: [], notes: [] });
  return {
    "toravel.games.v1": JSON.stringify([{ id: game, name: game, slug: game }]),
    "toravel.characters.v1": JSON.stringify([
      { id: "char-you", gameId: game, name: g.otherName, nameEn: g.otherName },
      { id: "char-opp", gameId: game, name: g.name, nameEn: g.name },
    ]),
    "toravel.sheets.v1": JSON.stringify([sheet("sheet-opp", "char-opp"), sheet("sheet-you", "char-you")]),
    "toravel.comboOpen.v1": "1",
    "toravel.settings.v1": JSON.stringify({ lang, communityConsentV2: true, currentGameId: game, residencyIntroSeenV1: true, planView: "grid" }),
  };
}

async function openAs(game, path, lang = "ja") {
  const context = await newContext(browser, { viewport: { width: 1280, height: 900 } });
  const host = new URL(svc.url).host;
  const s = reader.session;
  await context.addInitScript(
    ([local, override, authKey, session]) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      localStorage.clear();
      for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
    },
    [store(game, lang), JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" })],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(sites[game].origin + path);
  return { page, context, errors };
}

const SHEET = "/sheet?your=sheet-you&opp=sheet-opp&tab=opponent";
const adoptions = async () => (await svc.query("SELECT note_kind, note_id FROM contrib_note_adoptions WHERE adopter_uid = $1 ORDER BY note_id", [reader.user.id])).rows;
const localCombos = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.combos.v1") ?? "[]"));
const settle = async (page) => {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
};

for (const game of ["tekken8", "sf6"]) {
  const g = GAME[game];
  test(`${game}: B adopts A's combo on /combos, finds it locked on the sheet, and undoes it on the adopted tab`, async () => {
    await newReader();
    const { page, context, errors } = await openAs(game, "/combos");
    await page.waitForSelector('[data-testid="feed-combo"] [data-testid="feed-card"]');
    assert.equal(await page.locator('[data-testid="feed-card"]').count(), 2);
    assert.equal(await page.locator('[data-testid="feed-card"] img').count(), 0, "another user's text never becomes markup");
    const card = page.locator('[data-testid="feed-card"]', { hasText: "基本の壁コンボ" });
    assert.equal(await card.locator("[data-part]").count(), 1, "the part is drawn framed");
    await card.locator('[data-testid="adopt"]').click();
    await page.getByText("採用しました（コンボに追加）").waitFor();
    const [row] = (await svc.query("SELECT id::text FROM contrib_combos WHERE combo_id = 'c1' AND game_id = $1", [game])).rows;
    await until("the adoption row", async () => (await adoptions()).some((a) => a.note_id === row.id && a.note_kind === "combo"));
    const copy = (await localCombos(page)).find((c) => c.srcId === row.id);
    assert.ok(copy, "a local copy");
    assert.equal(copy.recipe, g.recipe);
    assert.deepEqual(copy.starters, [{ id: `${g.name}-s1`, name: "Starter", cmd: game === "sf6" ? "2LP" : "d+1", damage: 62 }]);
    assert.equal(copy.charId, "char-opp", "the roster character is the user's local one");
    assert.equal(copy.forked, undefined);
    // the feed now files it under the adopted tab
    await page.goto(sites[game].origin + "/combos");
    await page.locator('[data-testid="tab-adopted"]').click();
    await page.locator('[data-testid="feed-card"]', { hasText: "基本の壁コンボ" }).waitFor();
    assert.equal((await localCombos(page)).length, 1);
    // on the sheet: listed apart and read-only
    await page.goto(sites[game].origin + SHEET);
    const adopted = page.getByTestId("combos-adopted").getByTestId("combo-card");
    await adopted.waitFor();
    await adopted.click();
    await page.getByTestId("combo-locked").waitFor();
    assert.equal(await page.getByTestId("combo-save").count(), 0, "a locked copy has no save");
    await page.getByTestId("combo-cancel").click();
    // undo on the adopted tab
    await page.goto(sites[game].origin + "/combos");
    await page.locator('[data-testid="tab-adopted"]').click();
    await page.locator('[data-testid="undo"]').click();
    await page.getByText("採用を取り消しました").waitFor();
    await until("the adoption withdrawn", async () => !(await adoptions()).some((a) => a.note_id === row.id));
    assert.equal((await localCombos(page)).length, 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test(`${game}: the sheet's community list adopts with its check box, a fork becomes the user's own, and unchecking leaves it`, async () => {
    await newReader();
    const { page, context, errors } = await openAs(game, SHEET, "en");
    const open = page.getByTestId("combos-community");
    await page.getByTestId("combos-community-count").filter({ hasText: /^1$/ }).waitFor();
    await open.click();
    const row = page.getByTestId("community-combos").getByTestId("community-row");
    await row.first().waitFor();
    assert.equal(await row.count(), 1, "only this character's combos");
    await row.getByTestId("community-adopt").check();
    await page.getByText("Adopted (added to your combos)").waitFor();
    await until("the adoption row", async () => (await adoptions()).length === 1);
    await page.getByTestId("community-close").click();
    // fork the copy: it is saved in place as the user's own
    await page.getByTestId("combos-adopted").getByTestId("combo-card").click();
    await page.getByTestId("combo-fork").click();
    assert.equal(await page.getByTestId("combo-save").isDisabled(), true, "a fork without changes cannot be saved");
    await page.getByTestId("combo-name-view").click();
    await page.getByTestId("combo-name-input").fill("My wall combo");
    await page.getByTestId("combo-save").click();
    await page.getByText("Save as your own combo?").waitFor();
    await page.getByTestId("confirm-ok").click();
    await page.getByText("Saved as your own combo").waitFor();
    const [mine] = await localCombos(page);
    assert.equal(mine.forked, true);
    assert.equal(mine.name, "My wall combo");
    await page.getByTestId("combos-own").getByTestId("combo-card").waitFor();
    // a forked copy is no adopted copy: the check box is off and a second adoption makes a new copy
    await open.click();
    await row.first().waitFor();
    assert.equal(await row.getByTestId("community-adopt").isChecked(), false);
    await row.getByTestId("community-adopt").check();
    await page.getByText("Adopted (added to your combos)").waitFor();
    assert.equal((await localCombos(page)).length, 2);
    await row.getByTestId("community-adopt").uncheck();
    await page.getByText("Adoption undone").waitFor();
    await until("the adoption withdrawn", async () => (await adoptions()).length === 0);
    const left = await localCombos(page);
    assert.deepEqual(left.map((c) => c.name), ["My wall combo"], "un-adopting keeps the forked combo");
    assert.deepEqual(errors, []);
    await context.close();
  });

  test(`${game}: /combos and the sheet's community list in three languages`, async () => {
    for (const lang of ["ja", "en", "ko"]) {
      await newReader();
      const { page, context, errors } = await openAs(game, "/combos", lang);
      await page.waitForSelector('[data-testid="feed-combo"] [data-testid="feed-card"]');
      await settle(page);
      await page.screenshot({ path: join(shots, `combos-feed-${game}-${lang}.png`), fullPage: true });
      await page.goto(sites[game].origin + SHEET);
      await page.getByTestId("combos-community").click();
      await page.getByTestId("community-combos").getByTestId("community-row").first().waitFor();
      await settle(page);
      await page.screenshot({ path: join(shots, `combos-community-${game}-${lang}.png`) });
      assert.deepEqual(errors, [], `${game} ${lang}`);
      await context.close();
    }
  });
}
