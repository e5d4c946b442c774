// Two users through the real gateway and database: A shares notes, B reads them in the feed pages,
// marks one for later, adopts, undoes, and sees a withdrawn note go. Screenshots of the three feed
// pages in both builds and all three languages are kept in test-output/community/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { closeContext, launchChromium, newContext, pauseClock } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(root, "test-output", "community");
let svc, browser, tk8, sf6, a, b, bSession;

const notes = (rows) => ({ table: "contrib_move_notes", conflict: "user_id,note_id", idColumn: "note_id", rows, tombstones: [], refsRetry: true });

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  tk8 = await serveFolder(join(root, "out"));
  sf6 = await serveFolder(join(root, "out-sf6"));
  browser = await launchChromium();
  a = await communityPage(svc, "author@test");
  await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  await a.mod.uploadRows(a.client, a.user.id, notes([
    { note_id: "n1", wavu_id: "Jin-1,2", char_id: "jin", text: "確定反撃に使える。ガードされても -3 なので様子見でOK", refs: null, lang: "ja" },
    { note_id: "n2", wavu_id: "Kazuya-1", char_id: "kazuya", text: "<img src=x onerror=alert(1)> はテキストのまま", refs: null, lang: "ja" },
    { note_id: "n3", wavu_id: "Ryu-5LP", char_id: "ryu", text: "Fastest normal; confirm into 5MP on hit.", refs: null, lang: "en" },
  ]), "notes");
  await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: "m1", char_id: "kazuya", text: "しゃがみステータスの技に注意。横移動は右に。", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
  await a.mod.replaceRows(a.client, a.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [{ item_id: "k1", char_id: "jin", card_label: "立ち回り", text: "距離を取って差し返しを狙う", refs: null, pinned: false, focused: false, lang: "ja" }], threshold: 10, chars: ["jin"] }, "items");
  const bUser = await svc.users.create({ email: "reader@test", password: "pw-reader" });
  bSession = { user: bUser, session: await svc.users.signIn(bUser.id) };
});

after(async () => {
  await browser?.close();
  await tk8?.close();
  await sf6?.close();
  await svc?.stop();
});

// `fakeTimers`: the page's timers run on Playwright's clock from the start (flowing as real time
// until the test holds it), so a timer the page makes at mount can be run forward later.
async function openAs(site, path, lang = "ja", width = 1280, height = 900, { fakeTimers = false } = {}) {
  const context = await newContext(browser, { viewport: { width, height } });
  const host = new URL(svc.url).host;
  const s = bSession.session;
  await context.addInitScript(
    ([override, authKey, session, lang]) => {
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
      const prev = JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...prev, lang, communityConsentV2: true }));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (fakeTimers) await page.clock.install();
  await page.goto(site.origin + path);
  return { page, context, errors };
}

test("B sees A's notes unread, marks later, adopts, undoes, and counts agree", async () => {
  const { page, context, errors } = await openAs(tk8, "/newnotes", "ja", 1280, 900, { fakeTimers: true });
  await page.waitForSelector('[data-testid="feed-card"]');
  const cards = page.locator('[data-testid="feed-card"]');
  assert.equal(await cards.count(), 3);
  assert.equal(await page.locator('[data-testid="feed-card"] img').count(), 0, "another user's text never becomes markup");
  await page.getByText("<img src=x onerror=alert(1)> はテキストのまま").waitFor();
  assert.equal((await page.locator('[data-testid="kind-move"] .cfeed-count').textContent()).trim(), "3");
  await page.screenshot({ path: join(shots, "newnotes-tekken8-ja.png"), fullPage: true });
  // later on the first card, adopt the second
  await cards.nth(0).locator('[data-testid="later"]').click();
  await page.getByText("「後で見る」に入れました").waitFor();
  await page.locator('[data-testid="tab-later"] .cfeed-count').waitFor();
  await page.locator('[data-testid="feed-card"] [data-testid="adopt"]').first().click();
  await page.getByText("採用しました（技ノートに追加）").waitFor();
  await page.waitForFunction(() => document.querySelectorAll('[data-testid="feed-card"]').length === 1);
  const unreadBadge = (await page.locator('[data-testid="tab-unread"] .cfeed-count').textContent()).trim();
  assert.equal(unreadBadge, "1");
  const { rows: adoptions } = await svc.query("SELECT note_kind FROM contrib_note_adoptions WHERE adopter_uid = $1", [bSession.user.id]);
  assert.deepEqual(adoptions, [{ note_kind: "move" }]);
  // the last unread card has been in view for more than 600 ms: the seen tracker's ticks (made at
  // mount, so on the page's clock) are run forward on a held clock, so a loaded machine's late
  // timers cannot leave the card uncollected when the tab is left, which commits it as seen
  await pauseClock(page);
  await page.clock.runFor(1300);
  await page.clock.resume();
  await page.locator('[data-testid="tab-adopted"]').click();
  await page.locator('[data-testid="undo"]').waitFor();
  await page.locator('[data-testid="undo"]').click();
  await page.getByText("採用を取り消しました").waitFor();
  for (let i = 0; i < 50; i++) {
    const { rows } = await svc.query("SELECT count(*)::int AS n FROM contrib_note_adoptions WHERE adopter_uid = $1", [bSession.user.id]);
    if (rows[0].n === 0) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  // the seen mark is written to the service after the tab is left: wait for it to land
  const readStates = () => svc.query("SELECT count(*) FILTER (WHERE later)::int AS later, count(*) FILTER (WHERE seen_at IS NOT NULL)::int AS seen FROM note_user_state WHERE user_id = $1", [bSession.user.id]);
  let { rows: states } = await readStates();
  for (const until = Date.now() + 60_000; states[0].seen < 1 && Date.now() < until; ({ rows: states } = await readStates())) {
    await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(states[0].later, 1);
  assert.ok(states[0].seen >= 1, "the card seen for 600 ms was marked seen");
  // matchup notes and key points
  await page.locator('[data-testid="kind-matchup"]').click();
  await page.waitForSelector('[data-testid="feed-matchup"] [data-testid="feed-card"]');
  await page.locator('[data-testid="adopt"]').first().click();
  await page.getByText("採用しました（対戦ノートに追加）").waitFor();
  await page.locator('[data-testid="kind-summary"]').click();
  await page.waitForSelector('[data-testid="feed-summary"] [data-testid="feed-card"]');
  await page.locator('[data-testid="adopt"]').first().click();
  await page.getByText("の「立ち回り」カードに追加しました").waitFor();
  const { rows: kinds } = await svc.query("SELECT note_kind FROM contrib_note_adoptions WHERE adopter_uid = $1 ORDER BY note_kind", [bSession.user.id]);
  assert.deepEqual(kinds.map((r) => r.note_kind), ["cardsummary", "matchup"]);
  // a withdrawn note leaves B's feed at the next load: once each reading tab has loaded, the two
  // other notes are in them and the withdrawn one in none (which tab it was in depends on the
  // feed's order of notes written at the same moment)
  const { rows: ids } = await svc.query("SELECT note_id, id::text FROM contrib_move_notes WHERE note_id IN ('n1', 'n2', 'n3') ORDER BY note_id");
  const idOf = Object.fromEntries(ids.map((r) => [r.note_id, r.id]));
  await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [idOf.n3]);
  await page.locator('[data-testid="kind-move"]').click();
  await page.waitForSelector('[data-testid="feed-move"]');
  const listed = [];
  for (const tab of ["unread", "later", "seen", "adopted"]) {
    await page.locator(`[data-testid="tab-${tab}"]`).click();
    await page.waitForFunction((t) => {
      const main = document.querySelector('[data-testid="feed-move"]');
      const on = document.querySelector(`[data-testid="tab-${t}"]`)?.getAttribute("aria-selected") === "true";
      return on && main?.getAttribute("aria-busy") === "false" && !!main.querySelector('[data-testid="feed-cols"], [data-testid="feed-empty"]');
    }, tab);
    listed.push(...(await page.$$eval('[data-testid="feed-card"]', (cards) => cards.map((c) => c.getAttribute("data-note-id")))));
  }
  assert.deepEqual(listed.sort(), [idOf.n1, idOf.n2].sort(), "the withdrawn note is in no tab, the others each in one");
  assert.deepEqual(errors, []);
  await closeContext(context);
});

const FEED_PAGES = [
  ["/newnotes", "move"],
  ["/matchupnotes", "matchup"],
  ["/keypoints", "summary"],
];

test("the three feed pages in both builds and three languages, with cards, at 1280×800", async () => {
  // Items of a Street Fighter 6 character too, from a writer of that build (its requests name the
  // game), so that build's pages have cards of their own.
  const a6 = await communityPage(svc, "author-sf6@test", { game: "sf6" });
  await a6.client.from("community_prefs").upsert({ user_id: a6.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  await a6.mod.uploadRows(a6.client, a6.user.id, notes([{ note_id: "n6", wavu_id: "Ryu-2MK", char_id: "ryu", text: "Cancel into Hadoken on hit or block.", refs: null, lang: "en" }]), "notes");
  await a6.mod.uploadRows(a6.client, a6.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: "m2", char_id: "ryu", text: "波動拳を見てから飛ばない。Don't jump on reaction.", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
  await a6.mod.replaceRows(a6.client, a6.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [
    { item_id: "k2", char_id: "ryu", card_label: "攻め", text: "ドライブラッシュからの択を絞る。상대의 반응을 본다.", refs: null, pinned: false, focused: false, lang: "ja" },
  ], threshold: 10, chars: ["ryu"] }, "items");
  for (const [site, build] of [[tk8, "tekken8"], [sf6, "sf6"]]) {
    for (const lang of ["ja", "en", "ko"]) {
      for (const [path, kind] of FEED_PAGES) {
        const { page, context, errors } = await openAs(site, path, lang, 1280, 800);
        await page.waitForSelector(`[data-testid="feed-${kind}"]:not([aria-busy="true"])`);
        // the first state tab that has cards to show: each tab is read once its own load has ended
        // (the page is busy from the click until then); a tab still waiting on the service's read
        // state shows none yet, so the tabs are gone through again until the cards arrive
        let found = false;
        const until = Date.now() + 90_000;
        while (!found && Date.now() < until) {
          for (const tab of ["unread", "later", "seen", "adopted"]) {
            await page.locator(`[data-testid="tab-${tab}"]`).click();
            await page.waitForSelector(`[data-testid="feed-${kind}"]:not([aria-busy="true"]) [data-testid="tab-${tab}"][aria-selected="true"]`);
            found = (await page.locator('[data-testid="feed-card"]').count()) > 0;
            if (found) break;
          }
        }
        assert.ok(found, `${build} ${lang} ${path} shows cards`);
        // a build's feeds hold its own game's items: no TEKKEN 8 item in Street Fighter 6's
        if (build === "sf6") assert.doesNotMatch(await page.locator(`[data-testid="feed-${kind}"]`).textContent(), /確定反撃に使える|しゃがみステータス|距離を取って/, `${build} ${path}`);
        // the header shows the program's version, and a count of one reads as one
        assert.equal(await page.locator('[data-testid="version-label"]').textContent(), "Ver.6.2.0");
        const count = await page.locator('[data-testid="feed-count"]').textContent();
        if (lang === "en") assert.match(count, /^(1 (note|key point)|\d+ (notes|key points))$/, `${build} ${path} count "${count}"`);
        if (build === "tekken8") {
          const streams = page.locator('[data-testid="tool-streams"]');
          assert.equal(await streams.locator("svg").count(), 1);
          assert.doesNotMatch(await streams.textContent(), /\p{Extended_Pictographic}/u);
        }
        await page.locator('[data-testid="char-filter"]').click();
        await page.screenshot({ path: join(shots, `${path.slice(1)}-${build}-${lang}.png`), fullPage: true });
        // the kind links are reachable from the keyboard and open their page
        await page.locator('[data-testid="kind-move"]').focus();
        await page.keyboard.press("Tab");
        await page.keyboard.press("Enter");
        await page.waitForURL(/\/matchupnotes$/);
        assert.deepEqual(errors, [], `${build} ${lang} ${path}`);
        await closeContext(context);
      }
    }
  }
});
