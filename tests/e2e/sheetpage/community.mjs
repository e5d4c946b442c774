// The community parts of the sheet page through the real client, gateway and database: player A
// shares pinned, focused and card moves, a card summary and a matchup note; a reader opens a sheet
// of that character and sees the counts, the suggestions and the lists, takes items over and undoes
// them, names a new card and ticks moves on it from the list; a reader without a sheet of that
// character takes a focused move over from My Focus.
// Screenshots in both builds, Japanese and English, are kept in test-output/sheetcommunity/.
// The suite of one build: community-tekken8.test.mjs and community-sf6.test.mjs.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { serveFolder } from "../staticServer.mjs";
import { afterFrames, closeContext, launchChromium, newContext } from "../harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = process.env.TORAVEL_TEST_OUTPUT ? join(process.env.TORAVEL_TEST_OUTPUT, "sheetcommunity") : join(root, "build", "test-output", "sheetcommunity");

// The opponent of each build with moves from its shipped list (the Street Fighter 6 lists are empty:
// its rows must show as not in the local data and stay unticked, unless a case serves the list below).
const GAME = {
  tekken8: { you: "Jin", opp: "Kazuya", slug: "kazuya", pin: "Kazuya-d+3", card: "Kazuya-b+4", folder: "out" },
  sf6: { you: "Ryu", opp: "Ken", slug: "ken", pin: "Ken-2MK", card: "Ken-623HP", folder: "out-sf6" },
};
const PUNISH = "確反";
// A Street Fighter 6 move list holding the shared moves, for the cases that tick them.
const SF6_KEN = {
  id: "ken",
  moves: [
    { id: "Ken-2MK", num: null, cmd: "2MK", name: "Crouching Medium Kick", lvl: "L", dmg: "500", su: "8", suF: 8, blk: "-3", blkF: -3, hit: "+2", ch: "", rec: "", tags: {}, notes: "", video: "" },
    { id: "Ken-623HP", num: null, cmd: "623HP", name: "Shoryuken", lvl: "H", dmg: "1400", su: "6", suF: 6, blk: "-31", blkF: -31, hit: "", ch: "", rec: "", tags: {}, notes: "", video: "" },
  ],
};
const T0 = "2026-12-01T10:00:00.000Z";

let svc, browser, sites;

// Each page signs in as a reader of its own: the account backup of one case's sheets (the same ids
// in both builds) must not come back into the next case's store.
let readers = 0;
async function newReader() {
  const user = await svc.users.create({ email: `reader${++readers}@test`, password: "pw-reader" });
  return { user, session: await svc.users.signIn(user.id) };
}

// Sheets as the app stores them once seeded (`planSeeded`, `movesSeeded`): a sheet without them
// is topped up with fresh catalogue cards on every open, and the account backup then brings each
// run's copies back beside the next run's.
function seed(build, lang, { newCard = false, oppSheet: withOpp = true, settings = {} } = {}) {
  const g = GAME[build];
  const card = (id, sheetId, label, order, lines) => ({ id, sheetId, label, order, tab: "plan", size: "small", isAux: false, lines, createdAt: T0 });
  const sheet = (id, characterId, cards) => ({ id, gameId: build, characterId, createdAt: T0, updatedAt: T0, touched: true, planSeeded: 11, movesSeeded: 1, cards, notes: [] });
  const oppCards = [card("card-punish", "sheet-opp", PUNISH, 0, []), card("card-plan", "sheet-opp", "立ち回り", 1, [])];
  if (newCard) oppCards.push(card("card-new", "sheet-opp", "", 2, []));
  const sheets = [...(withOpp ? [sheet("sheet-opp", "char-opp", oppCards)] : []), sheet("sheet-you", "char-you", [])];
  return {
    "toravel.games.v1": JSON.stringify([{ id: build, name: build, slug: build }]),
    "toravel.characters.v1": JSON.stringify([
      { id: "char-you", gameId: build, name: g.you, nameEn: g.you },
      { id: "char-opp", gameId: build, name: g.opp, nameEn: g.opp },
    ]),
    "toravel.sheets.v1": JSON.stringify(sheets),
    "toravel.settings.v1": JSON.stringify({ lang, currentGameId: build, residencyIntroSeenV1: true, communityConsentV2: true, planView: "grid", ...settings }),
  };
}

async function openSheet(build, lang, { width = 1280, height = 900, path = "/sheet?your=sheet-you&opp=sheet-opp&tab=opponent", reader = null, moves = false, ...seedOpts } = {}) {
  const context = await newContext(browser, { viewport: { width, height } });
  const host = new URL(svc.url).host;
  const s = (reader ?? (await newReader())).session;
  await context.addInitScript(
    ([local, override, authKey, session]) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      localStorage.clear();
      for (const [k, v] of Object.entries(local)) localStorage.setItem(k, v);
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
    },
    [seed(build, lang, seedOpts), JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" })],
  );
  if (moves && build === "sf6") await context.route("**/framedata/sf6/ken.json", (route) => route.fulfill({ contentType: "application/json", body: JSON.stringify(SF6_KEN) }));
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(sites[build].origin + path);
  await page.waitForSelector(path.startsWith("/sheet") ? '[data-testid="qc-band"]' : '[data-testid="dock-focus"]');
  return { page, context, errors };
}

const stored = (page, key) => page.evaluate((k) => JSON.parse(localStorage.getItem(k) ?? "null"), key);
const oppSheet = async (page) => (await stored(page, "toravel.sheets.v1")).find((s) => s.id === "sheet-opp");
const cardOf = async (page, id) => (await oppSheet(page)).cards.find((c) => c.id === id);
// Before a screenshot: the fonts are in, no transition or finite animation is still running, and
// the last change has been drawn.
const settle = async (page) => {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running" || a.effect?.getComputedTiming().endTime === Infinity));
  await afterFrames(page, 2);
};

/** The suite of one build as a test file's: each build has its own file, so the two run side by side. */
export function describeSheetCommunity(build) {
  before(async () => {
    mkdirSync(shots, { recursive: true });
    svc = await startService();
    sites = { tekken8: await serveFolder(join(root, "out")), sf6: await serveFolder(join(root, "out-sf6")) };
    browser = await launchChromium();
    // One sharer per build: each build's items come through that build's client (its requests name the game).
    for (const [game, g] of Object.entries(GAME)) {
      const a = await communityPage(svc, `sharer-${game}@test`, { game });
      await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
      const { error } = await a.client.from("contrib_moves").upsert([
        { user_id: a.user.id, char_id: g.slug, card_label: PUNISH, wavu_id: g.pin, pinned: true, focused: true },
        { user_id: a.user.id, char_id: g.slug, card_label: PUNISH, wavu_id: g.card, pinned: false, focused: false },
      ]);
      assert.equal(error, null);
      await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: `m-${g.slug}`, char_id: g.slug, text: "しゃがみステータスの技に注意。横移動は右に。", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
      await a.mod.replaceRows(a.client, a.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [{ item_id: `k-${g.slug}`, char_id: g.slug, card_label: PUNISH, text: "ガード後は最速で確反、迷ったら1発止め", refs: null, pinned: false, focused: false, lang: "ja" }], threshold: 10, chars: [g.slug] }, "items");
    }
  });
  after(async () => {
    await browser?.close();
    for (const s of Object.values(sites ?? {})) await s?.close();
    await svc?.stop();
  });
  const g = GAME[build];
  const tk8 = build === "tekken8";
  describe(`community parts of the sheet page (${build})`, () => {
    it("offers the community's pinned moves on an empty quick check and takes a ticked one over pinned", async () => {
      const { page, context, errors } = await openSheet(build, "ja");
      const band = page.getByTestId("qc-band");
      await band.getByTestId("qc-suggestion").first().waitFor();
      await band.getByTestId("community-qc-open-count").filter({ hasText: /^1$/ }).waitFor();
      await band.getByTestId("community-qc-open").click();
      const row = page.getByTestId("community-qc").getByTestId("community-row");
      await row.first().waitFor();
      assert.equal(await row.count(), 1);
      assert.match(await row.getByTestId("community-by").textContent(), tk8 ? /1人が採用/ : /フレームデータにありません/);
      await settle(page);
      await page.screenshot({ path: join(shots, `qc-${build}-ja.png`) });
      if (tk8) {
        await row.getByTestId("community-check").check();
        assert.match(await row.getByTestId("community-by").textContent(), /あなたを含む2人/);
        const punish = await cardOf(page, "card-punish");
        const pinned = punish.lines.filter((l) => l.moveRef === g.pin && l.pinned);
        assert.equal(pinned.length, 1, "the move joins the matching card pinned");
        assert.ok((await oppSheet(page)).qcOrder.includes(pinned[0].id));
        await page.getByTestId("community-qc-close").click();
        await page.getByTestId("qc-chip").first().waitFor();
        // The suggestion of that move goes once the sheet has it pinned under the card.
        assert.equal(await band.getByTestId("qc-suggestion").count(), 0);
        await band.getByTestId("community-qc-open").click();
        await page.getByTestId("community-qc").getByTestId("community-check").uncheck();
        const after = await cardOf(page, "card-punish");
        assert.equal(after.lines.filter((l) => l.pinned).length, 0, "unticking clears the pin and keeps the line");
        assert.equal(after.lines.filter((l) => l.moveRef === g.pin).length, 1);
      } else {
        assert.equal(await row.getByTestId("community-check").isDisabled(), true, "a move missing from the local data is not offered");
      }
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("suggests, lists and adopts another player's matchup note, and undoes it", async () => {
      const { page, context, errors } = await openSheet(build, "ja");
      const band = page.getByTestId("notes-band");
      await band.getByTestId("notes-suggestion").waitFor();
      await band.getByTestId("community-notes-open-count").filter({ hasText: /^1$/ }).waitFor();
      await band.getByTestId("community-notes-open").click();
      const row = page.getByTestId("community-notes").getByTestId("community-note-row");
      await row.waitFor();
      assert.match(await row.textContent(), /しゃがみステータス/);
      assert.match(await row.textContent(), /とらA/);
      await row.getByTestId("community-note-adopt").click();
      await band.getByTestId("notes-adopted-row").waitFor();
      assert.match(await row.getByTestId("community-by").textContent(), /あなたを含む1人/);
      const copies = await stored(page, "toravel.adoptedmatchupnotes.v1");
      assert.equal(copies[g.slug].length, 1);
      assert.equal(copies[g.slug][0].author, "とらA");
      assert.equal(await band.getByTestId("notes-suggestion").count(), 0, "an adopted note is no longer suggested");
      await settle(page);
      await page.screenshot({ path: join(shots, `notes-${build}-ja.png`) });
      await row.getByTestId("community-note-adopt").click();
      await page.waitForFunction((slug) => !(JSON.parse(localStorage.getItem("toravel.adoptedmatchupnotes.v1") ?? "{}")[slug]?.length), g.slug);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("dismissing the last suggestion hides the strip for good", async () => {
      const { page, context } = await openSheet(build, "en");
      await page.getByTestId("notes-suggestion").waitFor();
      await page.getByTestId("notes-suggestion-hide").click();
      assert.equal(await page.getByTestId("notes-suggestions").count(), 0);
      const states = await stored(page, "toravel.qcSuggest.v1");
      assert.equal(states[`notes:${g.slug}`], "done");
      await page.reload();
      await page.waitForSelector('[data-testid="notes-band"]');
      await page.getByTestId("community-notes-open").waitFor();
      assert.equal(await page.getByTestId("notes-suggestions").count(), 0);
      await closeContext(context);
    });

    it("lists other players' moves and summaries for a card label; ticks add lines and a summary is copied into the card", async () => {
      const { page, context, errors } = await openSheet(build, "en");
      const card = page.locator('[data-card-id="card-punish"]');
      await card.getByTestId("card-community-open").waitFor();
      assert.equal(await page.locator('[data-card-id="card-plan"]').getByTestId("card-community-open").count(), 0, "a label nobody shared shows no button");
      await card.getByTestId("card-community-open").click();
      const list = page.getByTestId("card-community");
      await list.getByTestId("card-community-row").first().waitFor();
      assert.equal(await list.getByTestId("card-community-row").count(), 2);
      if (tk8) {
        const row = list.locator(`[data-move="${g.card}"]`);
        await row.getByTestId("card-community-check").check();
        assert.equal(await row.getByTestId("card-community-count").textContent(), "2");
        assert.ok((await cardOf(page, "card-punish")).lines.some((l) => l.moveRef === g.card));
        await row.getByTestId("card-community-check").uncheck();
        assert.ok(!(await cardOf(page, "card-punish")).lines.some((l) => l.moveRef === g.card), "unticking removes the line at once");
      }
      await list.getByTestId("card-community-summary").waitFor();
      await list.getByTestId("card-community-summary-adopt").click();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.find((c) => c.id === "card-punish").summaryItems?.some((i) => i.srcId));
      const copy = (await cardOf(page, "card-punish")).summaryItems.find((i) => i.srcId);
      assert.equal(copy.text, "ガード後は最速で確反、迷ったら1発止め");
      assert.equal(copy.author, "とらA");
      await settle(page);
      await page.screenshot({ path: join(shots, `card-${build}-en.png`) });
      await list.getByTestId("card-community-summary-adopt").click();
      await page.waitForFunction(() => !JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.find((c) => c.id === "card-punish").summaryItems?.some((i) => i.srcId));
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("choosing a title without a move filter for an empty plan card lists other players' moves; the keys tick them on and off", async () => {
      const { page, context, errors } = await openSheet(build, "ja", { newCard: true, moves: true });
      const card = page.locator('[data-card-id="card-new"]');
      await page.locator('[data-card-id="card-punish"]').getByTestId("card-community-open").waitFor();
      await card.getByTestId("card-title").fill(PUNISH);
      await card.getByTestId("card-title").press("Enter");
      const list = card.getByTestId("card-community");
      await list.getByTestId("card-community-row").first().waitFor();
      assert.equal((await cardOf(page, "card-new")).label, PUNISH);
      const order = await list.getByTestId("card-community-row").evaluateAll((els) => els.map((e) => e.dataset.move));
      assert.deepEqual([...order].sort(), [g.pin, g.card].sort());
      const count = (id) => list.locator(`[data-move="${id}"]`).getByTestId("card-community-count").textContent();
      const movesOnCard = async () => (await cardOf(page, "card-new")).lines.map((l) => l.moveRef).sort();
      // The counts are the service's at the list's opening (another test's reader may have shared one of
      // these moves by then); a tick adds this player, an untick takes them off again.
      const [was0, was1] = [Number(await count(order[0])), Number(await count(order[1]))];
      // The list has the keyboard: Space ticks the row it is on, ↓ and ↑ move (wrapping).
      await page.keyboard.press("Space");
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.find((c) => c.id === "card-new").lines.length === 1);
      assert.deepEqual(await movesOnCard(), [order[0]]);
      assert.equal(await count(order[0]), String(was0 + 1));
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Space");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("Space");
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).find((s) => s.id === "sheet-opp").cards.find((c) => c.id === "card-new").lines.length === 1);
      assert.deepEqual(await movesOnCard(), [order[1]], "unticking removes the line at once");
      assert.deepEqual([await count(order[0]), await count(order[1])], [String(was0), String(was1 + 1)]);
      assert.equal(await list.locator(`[data-move="${order[1]}"]`).getByTestId("card-community-check").isChecked(), true);
      await settle(page);
      await page.screenshot({ path: join(shots, `title-${build}-ja.png`) });
      await page.keyboard.press("Enter");
      await list.waitFor({ state: "detached" });
      // A label nobody shared opens the list with its empty text; Escape closes it.
      const plan = page.locator('[data-card-id="card-plan"]');
      await plan.getByTestId("card-title").fill("起き攻め");
      await plan.getByTestId("card-title").press("Enter");
      await plan.getByTestId("card-community").getByText("このカード名で技を入れている人はまだいません").waitFor();
      await page.keyboard.press("Escape");
      await plan.getByTestId("card-community").waitFor({ state: "detached" });
      // A title that reads as a move filter opens the filter's list instead.
      await plan.getByTestId("card-title").fill("下段");
      await plan.getByTestId("card-title").press("Enter");
      // The filter's moves open in the same step that would have opened the community list.
      await plan.getByTestId("card-recs").waitFor();
      assert.equal(await page.getByTestId("card-community").count(), 0);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("My Focus for a character without a sheet lists the focused moves and makes the sheet on the first adoption only", async () => {
      const { page, context, errors } = await openSheet(build, "ja", { path: "/characters", oppSheet: false, moves: true, settings: { focusCharId: "char-opp" } });
      await page.getByTestId("dock-focus").click();
      const column = page.getByTestId("focus-char");
      await column.getByTestId("community-focus-open-count").filter({ hasText: /^1$/ }).waitFor();
      await column.getByTestId("community-focus-open").click();
      const row = page.getByTestId("community-focus").getByTestId("community-row");
      await row.waitFor();
      const oppSheets = async () => (await stored(page, "toravel.sheets.v1")).filter((s) => s.characterId === "char-opp");
      assert.deepEqual(await oppSheets(), [], "opening the list creates nothing");
      assert.equal((await stored(page, "toravel.settings.v1")).lastChar?.your, undefined);
      await row.getByTestId("community-check").check();
      await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.sheets.v1")).some((s) => s.characterId === "char-opp" && (s.focusOrder ?? []).length));
      const [made] = await oppSheets();
      assert.equal(made.touched, true);
      const focused = made.cards.flatMap((c) => c.lines ?? []).filter((l) => l.focused);
      assert.deepEqual(focused.map((l) => l.moveRef), [g.pin]);
      assert.deepEqual(made.focusOrder, [focused[0].id]);
      assert.equal(made.cards.find((c) => c.lines?.includes?.(focused[0]) || (c.lines ?? []).some((l) => l.id === focused[0].id)).label, PUNISH);
      assert.equal((await stored(page, "toravel.settings.v1")).lastChar.your, "char-opp");
      assert.match(await row.getByTestId("community-by").textContent(), /あなたを含む2人/);
      await column.getByTestId("focus-target").waitFor();
      // Unticking clears the flag on the sheet that now exists; no second sheet is made.
      await row.getByTestId("community-check").uncheck();
      const after = await oppSheets();
      assert.equal(after.length, 1);
      assert.equal(after[0].cards.flatMap((c) => c.lines ?? []).filter((l) => l.focused).length, 0);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("shows the bands with their community parts readably in English and at 1920×1080", async () => {
      for (const [lang, w, h] of [["en", 1280, 800], ["ja", 1920, 1080]]) {
        const { page, context } = await openSheet(build, lang, { width: w, height: h });
        await page.getByTestId("qc-suggestion").first().waitFor();
        await page.getByTestId("notes-suggestion").waitFor();
        await page.getByTestId("community-notes-open").click();
        await page.getByTestId("community-note-row").waitFor();
        await settle(page);
        await page.screenshot({ path: join(shots, `bands-${build}-${lang}-${w}x${h}.png`) });
        await closeContext(context);
      }
    });
  });
}
