// The per-character counts and the readers' state marks the feed pages and unread counts read are
// kept as items and states change. After every kind of change (new items, edits that empty an item
// or move it to another character or game, deletions, withdrawals and their lifting, sharing
// turned off and on, read states and adoptions, an account removed, a TRUNCATE) both must equal
// what a count over the stored rows gives.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";

let svc;
let a;
let b;
let r;

// The live shared items per kind, game and character, counted from the item views' own tests.
const FRESH = `
  SELECT kind, game_id, char_id, count(*)::int AS n FROM (
    SELECT 'move' AS kind, game_id, char_id, user_id, id FROM contrib_move_notes WHERE note_id <> '' AND coalesce(text, '') <> ''
    UNION ALL SELECT 'matchup', game_id, char_id, user_id, id FROM contrib_matchup_notes WHERE coalesce(text, '') <> '' AND char_id IS NOT NULL
    UNION ALL SELECT 'summary', game_id, char_id, user_id, id FROM contrib_card_summary_items WHERE coalesce(text, '') <> ''
    UNION ALL SELECT 'practice', game_id, char_id, user_id, id FROM contrib_practice_items WHERE coalesce(name, '') <> ''
    UNION ALL SELECT 'combo', game_id, char_id, user_id, id FROM contrib_combos WHERE coalesce(name, '') <> '' AND coalesce(recipe, '') <> '' AND char_id IS NOT NULL
  ) x
  WHERE EXISTS (SELECT 1 FROM community_prefs p WHERE p.user_id = x.user_id AND p.share_notes)
    AND NOT EXISTS (SELECT 1 FROM community_blocked_notes b WHERE b.note_id = x.id::text)
  GROUP BY 1, 2, 3 ORDER BY 1, 2, 3 NULLS FIRST`;
// Each reader's adopted / later / seen items among other users' live shared items.
const FRESH_MARKS = `
  SELECT x.uid::text AS uid, x.note_id, x.state, i.kind, i.game_id, i.char_id FROM (
    SELECT u.uid, u.note_id, CASE WHEN bool_or(u.adopted) THEN 'adopted' WHEN bool_or(u.later) THEN 'later' ELSE 'seen' END AS state FROM (
      SELECT adopter_uid AS uid, note_id, true AS adopted, false AS later FROM contrib_note_adoptions
      UNION ALL SELECT user_id, note_id, false, later FROM note_user_state WHERE seen_at IS NOT NULL OR later) u GROUP BY 1, 2) x
  JOIN (
    SELECT 'move' AS kind, coalesce(game_id, '') AS game_id, char_id, user_id, id::text AS id FROM contrib_move_notes WHERE note_id <> '' AND coalesce(text, '') <> ''
    UNION ALL SELECT 'combo', coalesce(game_id, ''), char_id, user_id, id::text FROM contrib_combos WHERE coalesce(name, '') <> '' AND coalesce(recipe, '') <> '' AND char_id IS NOT NULL
  ) i ON i.id = x.note_id
  WHERE i.user_id <> x.uid
    AND EXISTS (SELECT 1 FROM community_prefs p WHERE p.user_id = i.user_id AND p.share_notes)
    AND NOT EXISTS (SELECT 1 FROM community_blocked_notes b WHERE b.note_id = i.id)
  ORDER BY 1, 2`;
const KEPT_MARKS = `SELECT user_id::text AS uid, note_id, state, kind, game_id, char_id FROM toravel_admin.feed_state_marks ORDER BY 1, 2`;
const FRESH_STATE_COUNTS = `SELECT user_id::text AS uid, kind, game_id, char_id, state, count(*)::int AS n FROM toravel_admin.feed_state_marks GROUP BY 1, 2, 3, 4, 5 ORDER BY 1, 2, 3, 4 NULLS FIRST, 5`;
const KEPT_STATE_COUNTS = `SELECT user_id::text AS uid, kind, game_id, char_id, state, n::int FROM toravel_admin.feed_state_counts ORDER BY 1, 2, 3, 4 NULLS FIRST, 5`;
const KEPT = `SELECT kind, game_id, char_id, n::int FROM toravel_admin.feed_shared_counts WHERE n <> 0 AND kind <> 'focus' ORDER BY 1, 2, 3 NULLS FIRST`;

async function assertKept(step) {
  const [fresh, kept, freshMarks, keptMarks, freshStates, keptStates] = await Promise.all(
    [FRESH, KEPT, FRESH_MARKS, KEPT_MARKS, FRESH_STATE_COUNTS, KEPT_STATE_COUNTS].map((sql) => svc.query(sql)),
  );
  assert.deepEqual(kept.rows, fresh.rows, `kept counts after ${step}`);
  assert.deepEqual(keptMarks.rows, freshMarks.rows, `kept state marks after ${step}`);
  assert.deepEqual(keptStates.rows, freshStates.rows, `kept state counts after ${step}`);
}

before(async () => {
  svc = await startService();
  a = await svc.users.create({ email: "counts-a@test" });
  b = await svc.users.create({ email: "counts-b@test" });
  r = await svc.users.create({ email: "counts-reader@test" });
  await svc.query("INSERT INTO community_prefs (user_id, display_name, share_notes) VALUES ($1, 'A', true), ($2, 'B', true)", [a.id, b.id]);
});
after(async () => {
  await svc?.stop();
});

test("the kept per-character counts and state marks equal a fresh count after every kind of item and state change", async () => {
  const q = (sql, params) => svc.query(sql, params);
  const note = async (uid, key, char, text) =>
    (await q("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, $2, 'Jin-1', $3, $4) RETURNING id::text", [uid, key, char, text])).rows[0].id;
  const ids = [];
  for (let i = 0; i < 6; i++) ids.push(await note(i % 2 ? b.id : a.id, `n${i}`, i % 3 ? "jin" : null, `note ${i}`));
  await q("INSERT INTO contrib_combos (user_id, combo_id, char_id, name, recipe) VALUES ($1, 'c1', 'jin', 'combo', '1,2'), ($2, 'c2', 'kazuya', 'combo', '')", [a.id, b.id]);
  // The reader (and A, on B's items) has seen, kept for later and adopted some of them.
  for (const [uid, i, seen, later] of [[r.id, 0, true, false], [r.id, 1, false, true], [r.id, 2, true, true], [r.id, 5, true, false], [a.id, 1, true, false], [r.id, 3, false, false]]) {
    await q("INSERT INTO note_user_state (user_id, note_id, seen_at, later) VALUES ($1, $2, $3, $4)", [uid, ids[i], seen ? new Date() : null, later]);
  }
  await q("INSERT INTO contrib_note_adoptions (adopter_uid, note_id, note_kind) VALUES ($1, $2, 'move'), ($3, $4, 'move')", [r.id, ids[3], r.id, ids[1]]);
  await assertKept("new items (one not live), read states and adoptions");

  const steps = [
    ["an edit that empties a note", "UPDATE contrib_move_notes SET text = '' WHERE id::text = $1", [ids[0]]],
    ["an edit that fills it again", "UPDATE contrib_move_notes SET text = 'back' WHERE id::text = $1", [ids[0]]],
    ["a move to another character", "UPDATE contrib_move_notes SET char_id = 'kazuya' WHERE id::text = $1", [ids[1]]],
    ["a move to the other game", "UPDATE contrib_move_notes SET game_id = 'sf6' WHERE id::text = $1", [ids[2]]],
    ["an edit of the text only", "UPDATE contrib_move_notes SET text = 'other words' WHERE id::text = $1", [ids[3]]],
    ["a combo made live", "UPDATE contrib_combos SET recipe = '3' WHERE combo_id = 'c2'", []],
    ["a read state marked later", "UPDATE note_user_state SET later = true WHERE user_id = $1 AND note_id = $2", [r.id, ids[0]]],
    ["an adoption taken back", "DELETE FROM contrib_note_adoptions WHERE adopter_uid = $1 AND note_id = $2", [r.id, ids[1]]],
    ["a read state removed", "DELETE FROM note_user_state WHERE user_id = $1 AND note_id = $2", [r.id, ids[2]]],
    ["a deletion", "DELETE FROM contrib_move_notes WHERE id::text = $1", [ids[4]]],
    ["a withdrawal", "INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [ids[5]]],
    ["a withdrawn item removed and written again under its key", "DELETE FROM contrib_move_notes WHERE id::text = $1", [ids[5]]],
    ["…and written again", "INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, 'n5', 'Jin-1', 'jin', 'again')", [b.id]],
    ["the withdrawal lifted", "DELETE FROM community_blocked_notes WHERE note_id = $1", [ids[5]]],
    ["sharing turned off", "UPDATE community_prefs SET share_notes = false WHERE user_id = $1", [b.id]],
    ["a note written while not sharing", "INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, 'n9', 'Jin-1', 'jin', 'quiet')", [b.id]],
    ["sharing turned on again", "UPDATE community_prefs SET share_notes = true WHERE user_id = $1", [b.id]],
    ["a sharing row removed", "DELETE FROM community_prefs WHERE user_id = $1", [a.id]],
    ["a sharing row written again", "INSERT INTO community_prefs (user_id, display_name, share_notes) VALUES ($1, 'A', true)", [a.id]],
    ["an account removed", "DELETE FROM auth.users WHERE id = $1", [b.id]],
  ];
  for (const [step, sql, params] of steps) {
    await q(sql, params);
    await assertKept(step);
  }
  // Nothing is kept under the removed account's id.
  assert.equal((await q("SELECT count(*)::int AS n FROM toravel_admin.feed_owner_counts WHERE user_id = $1", [b.id])).rows[0].n, 0);

  await q("TRUNCATE contrib_combos");
  await assertKept("a TRUNCATE");
  await q("TRUNCATE note_user_state");
  await assertKept("a TRUNCATE of the read states");
});
