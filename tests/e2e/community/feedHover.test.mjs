// The move of a /newnotes card and the move references of the feed cards, in both builds: the move
// is drawn with its command glyphs and its detail anchor, and the anchor and every reference chip
// open the move card. Screenshots in Japanese and English are kept in test-output/community/.
import { test } from "node:test";
import assert from "node:assert/strict";
import { join } from "node:path";
import { communityPage } from "../../service/communityModule.mjs";
import { closeContext, steadyPoint } from "../harness.mjs";
import { notes, openAs, sf6, shots, svc, tk8, useSeededFeeds } from "./feeds.mjs";

useSeededFeeds();

// A note of each build naming a second move, and a matchup note naming one, from a writer of that build.
const SEED = {
  tekken8: { game: "tekken8", move: "Jin-1,2", ref: { id: "Jin-df+1", name: "ミドル", cmd: "df+1" }, char: "jin", matchupChar: "jin" },
  sf6: { game: "sf6", move: "Ryu-crouch-medium-kick", ref: { id: "Ryu-stand-light-punch", name: "Light jab", cmd: "5LP" }, char: "ryu", matchupChar: "ryu" },
};
let seeded = null;
const seedWriters = () => (seeded ??= (async () => {
  for (const [build, s] of Object.entries(SEED)) {
    const w = await communityPage(svc, `refs-${build}@test`, { game: s.game });
    await w.client.from("community_prefs").upsert({ user_id: w.user.id, display_name: "とらR", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    await w.mod.uploadRows(w.client, w.user.id, notes([{ note_id: `r-${build}`, wavu_id: s.move, char_id: s.char, text: `次に ${s.ref.name} で様子見`, refs: [s.ref], lang: "ja" }]), "notes");
    await w.mod.uploadRows(w.client, w.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: `rm-${build}`, char_id: s.matchupChar, text: `${s.ref.name} を見たら横へ`, refs: [s.ref], lang: "ja" }], tombstones: [] }, "matchup");
  }
})());

const SHOWN = (id) => `[data-testid="move-hover-float"]:not([data-pending]) [data-testid="move-hover"][data-move-id="${id}"]`;

/** Rests the real pointer on an element and waits for the move card of that move to be shown. */
async function hoverOnto(page, sel, id) {
  await page.locator(sel).first().scrollIntoViewIfNeeded();
  const at = await steadyPoint(page, sel, { x: 0, dx: 4 });
  await page.mouse.move(at.x - 4, at.y);
  await page.mouse.move(at.x + 2, at.y, { steps: 3 });
  await page.waitForSelector(SHOWN(id));
  await page.waitForFunction(() => document.querySelector('[data-testid="move-hover-float"]')?.getAttribute("data-side"));
}

/** The shown card lies inside the window and nothing of the card's own header is cut. */
const cardInside = (page) =>
  page.evaluate(() => {
    const r = document.querySelector('[data-testid="move-hover-float"]').getBoundingClientRect();
    return r.left >= 0 && r.top >= 0 && r.right <= innerWidth + 0.5 && r.bottom <= innerHeight + 0.5;
  });

/** Opens a feed page and the state tab that lists the card holding `text`. */
async function openWith(site, path, kind, lang, text) {
  const { page, context, errors } = await openAs(site, path, lang, 1280, 900);
  await page.waitForSelector(`[data-testid="feed-${kind}"]:not([aria-busy="true"])`);
  for (let round = 0; round < 30; round++) {
    for (const tab of ["unread", "later", "seen", "adopted"]) {
      await page.locator(`[data-testid="tab-${tab}"]`).click();
      await page.waitForSelector(`[data-testid="feed-${kind}"]:not([aria-busy="true"]) [data-testid="tab-${tab}"][aria-selected="true"]`);
      // The card is marked so that plain selectors (read inside the page) can name it.
      const found = await page.evaluate((t) => {
        const el = [...document.querySelectorAll('[data-testid="feed-card"]')].find((e) => e.textContent.includes(t));
        el?.setAttribute("data-pick", "");
        return !!el;
      }, text);
      if (found) return { page, context, errors, card: page.locator("[data-pick]") };
    }
  }
  throw new Error(`${path}: no card with ${text}`);
}

for (const build of ["tekken8", "sf6"]) {
  test(`${build}: a /newnotes card draws its move with command glyphs and opens the move card from its anchor and its reference chips`, async () => {
    await seedWriters();
    const s = SEED[build];
    const site = build === "sf6" ? sf6 : tk8;
    for (const lang of ["ja", "en"]) {
      const { page, context, errors, card } = await openWith(site, "/newnotes", "move", lang, "様子見");
      const head = card.locator('[data-testid="move-name"]');
      // The move's name, its command drawn as glyphs (not a link), and its detail anchor with the badges.
      assert.equal(await head.locator("a").count(), 0);
      assert.ok((await head.locator(".fd-cmd").count()) > 0, "the command is drawn");
      assert.ok((await head.textContent()).trim().length > 0);
      const anchor = head.locator('[data-testid="move-hover-anchor"]');
      assert.equal(await anchor.getAttribute("data-move-id"), s.move);
      await hoverOnto(page, `[data-pick] [data-testid="move-hover-anchor"]`, s.move);
      assert.ok(await cardInside(page), "the card stays inside the window");
      await page.screenshot({ path: join(shots, `newnotes-hover-${build}-${lang}.png`) });
      // The reference chip of the note's text opens the card of the move it names.
      await page.mouse.move(2, 2);
      await page.waitForSelector('[data-testid="move-hover-float"]', { state: "detached" });
      const chip = `[data-pick] [data-testid="feed-text"] [data-move-ref="${s.ref.id}"]`;
      assert.equal((await page.locator(chip).textContent()).trim(), s.ref.name);
      await hoverOnto(page, chip, s.ref.id);
      assert.deepEqual(errors, [], `${build} ${lang}`);
      await closeContext(context);
    }
  });

  test(`${build}: a /matchupnotes card's reference chip opens the move card`, async () => {
    await seedWriters();
    const s = SEED[build];
    const { page, context, errors } = await openWith(build === "sf6" ? sf6 : tk8, "/matchupnotes", "matchup", "ja", "横へ");
    const chip = `[data-pick] [data-move-ref="${s.ref.id}"]`;
    await hoverOnto(page, chip, s.ref.id);
    assert.ok(await cardInside(page));
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
}
