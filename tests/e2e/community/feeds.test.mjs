// Two users through the real gateway and database: A shares notes, B reads them in the feed pages,
// marks one for later, adopts, undoes, and sees a withdrawn note go.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { closeContext, pauseClock, until } from "../harness.mjs";
import { bSession, openAs, shots, svc, tk8, useSeededFeeds } from "./feeds.mjs";

useSeededFeeds();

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
  // the undo reaches the service before the next adoptions are counted
  await until("the undone adoption to leave the service", async () => {
    const { rows } = await svc.query("SELECT count(*)::int AS n FROM contrib_note_adoptions WHERE adopter_uid = $1", [bSession.user.id]);
    return rows[0].n === 0;
  });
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
