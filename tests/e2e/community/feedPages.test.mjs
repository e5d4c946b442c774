// The three feed pages in both builds and all three languages with A's notes (and a Street Fighter 6
// writer's), read by B; screenshots are kept in test-output/community/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { communityPage } from "../../service/communityModule.mjs";
import { closeContext, until } from "../harness.mjs";
import { notes, openAs, sf6, shots, svc, tk8, useSeededFeeds } from "./feeds.mjs";

useSeededFeeds();

// Items of a Street Fighter 6 character too, from a writer of that build (its requests name the
// game), so that build's pages have cards of their own; written once, by the first test that needs them.
let sf6Items = null;
const seedSf6Writer = () => (sf6Items ??= (async () => {
  const a6 = await communityPage(svc, "author-sf6@test", { game: "sf6" });
  await a6.client.from("community_prefs").upsert({ user_id: a6.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  await a6.mod.uploadRows(a6.client, a6.user.id, notes([{ note_id: "n6", wavu_id: "Ryu-2MK", char_id: "ryu", text: "Cancel into Hadoken on hit or block.", refs: null, lang: "en" }]), "notes");
  await a6.mod.uploadRows(a6.client, a6.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: "m2", char_id: "ryu", text: "波動拳を見てから飛ばない。Don't jump on reaction.", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
  await a6.mod.replaceRows(a6.client, a6.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [
    { item_id: "k2", char_id: "ryu", card_label: "攻め", text: "ドライブラッシュからの択を絞る。상대의 반응을 본다.", refs: null, pinned: false, focused: false, lang: "ja" },
  ], threshold: 10, chars: ["ryu"] }, "items");
})());

const FEED_PAGES = [
  ["/newnotes", "move"],
  ["/matchupnotes", "matchup"],
  ["/keypoints", "summary"],
];
const TABS = ["unread", "later", "seen", "adopted"];
// A line of each build's own item of each kind (A's TEKKEN 8 items, the Street Fighter 6 writer's).
const OWN = {
  tekken8: { move: /確定反撃に使える/, matchup: /しゃがみステータス/, summary: /距離を取って/ },
  sf6: { move: /Cancel into Hadoken/, matchup: /波動拳を見てから/, summary: /ドライブラッシュ/ },
};

test("each build's feeds hold its own game's items: a TEKKEN 8 note is in its own feed and not in Street Fighter 6's, and the other way round", async () => {
  await seedSf6Writer();
  for (const [site, build, other] of [[tk8, "tekken8", "sf6"], [sf6, "sf6", "tekken8"]]) {
    for (const [path, kind] of FEED_PAGES) {
      const { page, context, errors } = await openAs(site, path, "ja", 1280, 800);
      const main = `[data-testid="feed-${kind}"]`;
      await page.waitForSelector(`${main}:not([aria-busy="true"])`);
      // All four state tabs, each read once its own load has ended: the item may be in any of them
      // (another visit may have marked it seen). A tab still waiting on the service's read state
      // shows none yet, so the tabs are read again until the build's own item has arrived.
      let text = "";
      await until(`${build} ${path} to list its own item`, async () => {
        text = "";
        for (const tab of TABS) {
          await page.locator(`[data-testid="tab-${tab}"]`).click();
          await page.waitForFunction(([m, t]) => {
            const el = document.querySelector(m);
            const on = document.querySelector(`[data-testid="tab-${t}"]`)?.getAttribute("aria-selected") === "true";
            return on && el?.getAttribute("aria-busy") === "false" && !!el.querySelector('[data-testid="feed-cols"], [data-testid="feed-empty"]');
          }, [main, tab]);
          text += (await page.locator(main).textContent()) + "\n";
        }
        return OWN[build][kind].test(text);
      }, 90_000);
      assert.doesNotMatch(text, OWN[other][kind], `${build} ${path} holds the other game's item`);
      assert.deepEqual(errors, [], `${build} ${path}`);
      await closeContext(context);
    }
  }
});

test("the three feed pages in both builds and three languages, with cards, at 1280×800", async () => {
  await seedSf6Writer();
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
