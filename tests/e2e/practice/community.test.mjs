// Drills shared by user A and adopted by user B through the real gateway and database, in both
// builds: on the practice-menu feed page (adopt, then undo after a check-off, which asks first) and
// in the community dialog of /practice (check box on and off). Screenshots in three languages.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { join } from "node:path";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { closeContext, launchChromium, newContext, until } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";
import { shotDir } from "../log/loadTs.mjs";

const root = join(import.meta.dirname, "..", "..", "..");
const shots = join(shotDir(), "..", "practice");
let svc, browser, sites, reader;

const DRILLS = {
  tekken8: { char: "kazuya", your: "jin", other: "king", label: "exLowGuard", chars: ["Jin", "Kazuya", "King"] },
  sf6: { char: "ken", your: "ryu", other: "juri", label: "exAntiAir", chars: ["Ryu", "Ken", "Juri"] },
};

const practice = (rows) => ({ table: "contrib_practice_items", conflict: "user_id,item_id", idColumn: "item_id", rows, tombstones: [] });

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  sites = { tekken8: await serveFolder(join(root, "out")), sf6: await serveFolder(join(root, "out-sf6")) };
  browser = await launchChromium();
  for (const game of ["tekken8", "sf6"]) {
    const d = DRILLS[game];
    const a = await communityPage(svc, `author-${game}@test`, { game });
    await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    await a.mod.uploadRows(a.client, a.user.id, practice([
      { item_id: "p1", name: "下段を見てからガード", memo: "ランダム再生で10回\n<img src=x onerror=alert(1)> stays text", char_id: d.char, your_char_id: d.your, label: d.label, refs: null, lang: "ja" },
      { item_id: "p2", name: "Throw breaks, one each side", memo: null, char_id: d.other, your_char_id: null, label: "exThrowBreak", refs: null, lang: "en" },
      { item_id: "p3", name: "キャラ共通の確認練習", memo: "ヒット確認", char_id: null, your_char_id: null, label: "hitConfirm", refs: null, lang: "ja" },
    ]), "practice");
  }
});

// Each test reads as a user of its own: one reader's cloud copy from an earlier test would be
// restored into the next test's fresh page, which then reloads under it.
let readers = 0;
async function newReader() {
  const user = await svc.users.create({ email: `reader-${++readers}@test`, password: "pw-reader" });
  reader = { user, session: await svc.users.signIn(user.id) };
}

after(async () => {
  await browser?.close();
  for (const s of Object.values(sites ?? {})) await s.close();
  await svc?.stop();
});

async function openAs(game, path, lang = "ja") {
  const context = await newContext(browser, { viewport: { width: 1280, height: 900 } });
  const host = new URL(svc.url).host;
  const s = reader.session;
  const chars = DRILLS[game].chars.map((en) => ({ id: "char-" + en.toLowerCase(), gameId: game, name: en, nameEn: en }));
  await context.addInitScript(
    ([override, authKey, session, lang, game, chars]) => {
      if (sessionStorage.getItem("__seeded")) return;
      sessionStorage.setItem("__seeded", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, communityConsentV2: true, currentGameId: game, residencyIntroSeenV1: true }));
      localStorage.setItem("toravel.games.v1", JSON.stringify([{ id: game, name: game, slug: game }]));
      localStorage.setItem("toravel.characters.v1", JSON.stringify(chars));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang, game, chars],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(sites[game].origin + path);
  return { page, context, errors };
}

const adoptions = async () => (await svc.query("SELECT note_kind, note_id FROM contrib_note_adoptions WHERE adopter_uid = $1 ORDER BY note_id", [reader.user.id])).rows;
const localDrills = (page) => page.evaluate(() => JSON.parse(localStorage.getItem("toravel.practice.v1") ?? "[]"));

for (const game of ["tekken8", "sf6"]) {
  test(`${game}: B adopts A's drill on the practice menu, checks it off, and undoing asks before the copy goes`, async () => {
    await newReader();
    const { page, context, errors } = await openAs(game, "/practicemenu");
    await page.waitForSelector('[data-testid="feed-practice"] [data-testid="feed-card"]');
    assert.equal(await page.locator('[data-testid="feed-card"]').count(), 3);
    assert.equal(await page.locator('[data-testid="feed-card"] img').count(), 0, "another user's text never becomes markup");
    const card = page.locator('[data-testid="feed-card"]', { hasText: "下段を見てからガード" });
    await card.locator('[data-testid="adopt"]').click();
    await page.getByText("採用しました（練習メニューに追加）").waitFor();
    const [row] = (await svc.query("SELECT id::text FROM contrib_practice_items WHERE item_id = 'p1' AND game_id = $1", [game])).rows;
    await until("the adoption row", async () => (await adoptions()).some((a) => a.note_id === row.id && a.note_kind === "practice"));
    const copy = (await localDrills(page)).find((d) => d.srcId === row.id);
    assert.ok(copy, "a local copy");
    assert.equal(copy.name, "下段を見てからガード");
    assert.equal(copy.label, DRILLS[game].label);
    assert.ok(copy.charId && copy.yourCharId, "both roster characters became local characters");
    // the copy on /practice: read-only with its mark; checked off today
    await page.goto(sites[game].origin + "/practice");
    const copyRow = page.locator('[data-testid="drill-row"]', { hasText: "下段を見てからガード" });
    await copyRow.locator('[data-testid="adopted-mark"]').waitFor();
    await copyRow.locator('[data-testid="done-today"]').check();
    await copyRow.locator('[data-testid="drill-link"]').click();
    await page.locator('[data-testid="edit"]').click();
    await page.locator('[data-testid="drill-editor"]').getByText(/中身は変更できません/).waitFor();
    assert.equal(await page.locator('[data-testid="drill-save"]').count(), 0, "a copy cannot be saved");
    await page.locator('[data-testid="drill-close"]').click();
    // undo on the adopted tab: the copy has a check-off, so the user confirms first
    await page.goto(sites[game].origin + "/practicemenu");
    await page.locator('[data-testid="tab-adopted"]').click();
    await page.locator('[data-testid="undo"]').click();
    await page.getByText("この練習を自分の練習メニューから外しますか？").waitFor();
    await page.locator('[data-testid="confirm-ok"]').click();
    await page.getByText("採用を取り消しました").waitFor();
    await until("the adoption withdrawn", async () => !(await adoptions()).some((a) => a.note_id === row.id));
    assert.equal((await localDrills(page)).some((d) => d.srcId === row.id), false);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  test(`${game}: the community dialog of /practice adopts with its check box and takes the copy out again`, async () => {
    await newReader();
    const { page, context, errors } = await openAs(game, "/practice", "en");
    await page.locator('[data-testid="open-community"] .pr-count').waitFor();
    await page.locator('[data-testid="open-community"]').click();
    await page.locator('[data-testid="community-row"]').first().waitFor();
    assert.equal(await page.locator('[data-testid="community-row"]').count(), 3);
    assert.equal(await page.locator('[data-testid="community-count"]').innerText(), "3 found");
    // the opponent filter narrows the list on the service
    await page.locator('[data-testid="filter-opp"]').selectOption(DRILLS[game].other);
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="community-row"]').length === 1);
    await page.locator('[data-testid="filter-opp"]').selectOption("");
    await page.waitForFunction(() => document.querySelectorAll('[data-testid="community-row"]').length === 3);
    const row = page.locator('[data-testid="community-row"]', { hasText: "Throw breaks, one each side" });
    await row.locator('[data-testid="community-adopt"]').check();
    await page.getByText("Adopted (added to your practice menu)").waitFor();
    await until("the adoption row", async () => (await adoptions()).length === 1);
    await page.locator('[data-testid="community-close"]').click();
    await page.locator('[data-testid="drill-row"]', { hasText: "Throw breaks, one each side" }).waitFor();
    await page.locator('[data-testid="open-community"]').click();
    const again = page.locator('[data-testid="community-row"]', { hasText: "Throw breaks, one each side" });
    await again.locator('[data-testid="community-adopt"]:checked').waitFor();
    await again.locator('[data-testid="community-adopt"]').uncheck();
    await page.getByText("Adoption undone").waitFor();
    await until("the adoption withdrawn", async () => (await adoptions()).length === 0);
    assert.equal((await localDrills(page)).length, 0);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  test(`${game}: the practice menu's character filter says how it matches and hides a drill by either of its characters`, async () => {
    const [your, opp, other] = DRILLS[game].chars;
    const HINT = {
      ja: "自分のキャラ・相手のキャラのどちらかが一致する練習を出します。キャラの付いていない練習は常に出ます。",
      en: "Shows drills where either your character or your opponent's matches. Drills with no character are always shown.",
    };
    for (const lang of ["ja", "en"]) {
      await newReader();
      const { page, context, errors } = await openAs(game, "/practicemenu", lang);
      const cards = page.locator('[data-testid="feed-card"]');
      await until("the three drills", async () => (await cards.count()) === 3);
      await page.locator('[data-testid="char-filter"]').click();
      assert.equal(await page.locator('[data-testid="char-filter-hint"]').innerText(), HINT[lang]);
      // a drill of two characters counts under each
      for (const c of [your, opp, other]) assert.equal(await page.locator(`[data-testid="char-${c}"] .cfeed-charn`).innerText(), "1", `${c} count`);
      const shownWith = async (excluded, names) => {
        await page.locator('.cfeed-charactions button').first().click();
        for (const c of excluded) await page.locator(`[data-testid="char-${c}"]`).click();
        await until(`${excluded.join(", ")} excluded`, async () => {
          const texts = await cards.allInnerTexts();
          return texts.length === names.length && names.every((n) => texts.some((t) => t.includes(n)));
        });
        await page.locator('[data-testid="feed-practice"]:not([aria-busy="true"])').waitFor();
      };
      const P1 = "下段を見てからガード", P2 = "Throw breaks, one each side", P3 = "キャラ共通の確認練習";
      // the player's own character hides the drill as the opponent does; a drill without characters always shows
      await shownWith([opp], [P2, P3]);
      await shownWith([other], [P1, P3]);
      await shownWith([your], [P2, P3]);
      assert.match(await page.locator('[data-testid="feed-count"]').innerText(), /^2\D/);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `practicemenu-filter-${game}-${lang}.png`), fullPage: true });
      await shownWith([your, opp, other], [P3]);
      assert.deepEqual(errors, [], `${game} ${lang}`);
      await closeContext(context);
    }
  });

  test(`${game}: the practice menu and the community dialog in three languages`, async () => {
    for (const lang of ["ja", "en", "ko"]) {
      await newReader();
      const { page, context, errors } = await openAs(game, "/practicemenu", lang);
      await page.waitForSelector('[data-testid="feed-practice"]:not([aria-busy="true"])');
      // the cards sit in whichever state tab the earlier tests left them: go through the tabs until they show
      let found = false;
      for (const end = Date.now() + 90_000; !found && Date.now() < end; ) {
        for (const tab of ["unread", "later", "seen", "adopted"]) {
          await page.locator(`[data-testid="tab-${tab}"]`).click();
          found = await page.locator('[data-testid="feed-card"]').first().waitFor({ timeout: 1500 }).then(() => true, () => false);
          if (found) break;
        }
      }
      assert.ok(found, `${game} ${lang} shows cards`);
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `practicemenu-${game}-${lang}.png`), fullPage: true });
      await page.goto(sites[game].origin + "/practice");
      await page.locator('[data-testid="open-community"]').click();
      await page.locator('[data-testid="community-row"]').first().waitFor();
      await page.evaluate(() => document.fonts.ready);
      await page.screenshot({ path: join(shots, `community-dialog-${game}-${lang}.png`) });
      assert.deepEqual(errors, [], `${game} ${lang}`);
      await closeContext(context);
    }
  });
}
