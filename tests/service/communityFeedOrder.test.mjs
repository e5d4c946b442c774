// The feed procedures against a model of what they must answer: a small fixture with ties in time,
// adoptions by several users, every read state, a withdrawn note, the reader's own notes and notes
// without a character. Every tab, both sorts, pages across the adopted / unadopted boundary and a
// character exclusion must give exactly the model's rows, counts and totals.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { signedInPage } from "./helpers.mjs";

let svc;
let reader;
const notes = [];
const NAMES = ["Jin", "Kazuya"];

before(async () => {
  svc = await startService();
  reader = await signedInPage(svc, "order-reader@test");
  const a = await svc.users.create({ email: "order-a@test" });
  const b = await svc.users.create({ email: "order-b@test" });
  const c = await svc.users.create({ email: "order-c@test" });
  // The authors share their notes (the reader's own are in its mine tab).
  await svc.query("INSERT INTO community_prefs (user_id, display_name, share_notes) VALUES ($1, 'A', true), ($2, 'B', true), ($3, NULL, true)", [a.id, b.id, reader.user.id]);
  const owners = [a.id, b.id, reader.user.id];
  // 16 notes; every fourth shares its time with the one before it, so the id decides their order.
  for (let i = 0; i < 16; i++) {
    const t = new Date(Date.UTC(2026, 0, 1, 0, 0, i - (i % 4 === 3 ? 1 : 0))).toISOString();
    const char = i % 5 === 4 ? null : i % 2 ? "kazuya" : "jin";
    const owner = i % 7 === 6 ? reader.user.id : owners[i % 2];
    const { rows } = await svc.query(
      "INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text, created_at, updated_at) VALUES ($1, $2, 'Jin-1', $3, $4, $5, $5) RETURNING id::text",
      [owner, `n${i}`, char, `note ${i}`, t],
    );
    notes.push({ id: rows[0].id, owner, char, at: Date.parse(t), adopters: new Set(), seen: false, later: false });
  }
  const adopt = async (i, uid) => {
    notes[i].adopters.add(uid);
    await svc.query("INSERT INTO contrib_note_adoptions (adopter_uid, note_id, note_kind) VALUES ($1, $2, 'move')", [uid, notes[i].id]);
  };
  await adopt(1, c.id);
  await adopt(1, a.id);
  await adopt(2, c.id);
  await adopt(5, c.id);
  await adopt(5, reader.user.id);
  await adopt(9, c.id);
  await adopt(9, a.id);
  await adopt(13, c.id);
  const state = async (i, seen, later) => {
    Object.assign(notes[i], { seen, later });
    await svc.query("INSERT INTO note_user_state (user_id, note_id, seen_at, later) VALUES ($1, $2, $3, $4)", [reader.user.id, notes[i].id, seen ? new Date() : null, later]);
  };
  await state(0, true, false);
  await state(2, true, false);
  await state(3, false, true);
  await state(8, true, true);
  await state(10, false, false); // a row that leaves the note unread
  await state(9, true, false);
  notes[11].blocked = true;
  await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [notes[11].id]);
});
after(async () => {
  await svc?.stop();
});

// ---------------------------------------------------------------- the model
const me = () => reader.user.id;
const live = () => notes.filter((n) => !n.blocked);
const keyOf = (n) => (n.char === null ? null : NAMES.find((x) => x.toLowerCase() === n.char));
function stateOf(n) {
  if (n.adopters.has(me())) return "adopted";
  if (n.later) return "later";
  if (n.seen) return "seen";
  return "unread";
}
const inTab = (tab) => (n) => (tab === "mine" ? n.owner === me() : n.owner !== me() && stateOf(n) === tab);
function ordered(list, sort) {
  return list.slice().sort((x, y) => (sort === "adopted" ? y.adopters.size - x.adopters.size : 0) || y.at - x.at || (x.id < y.id ? -1 : x.id > y.id ? 1 : 0));
}
function expectedPage(tab, sort, offset, excluded) {
  const tabRows = live().filter(inTab(tab));
  const shown = tabRows.filter((n) => keyOf(n) === null || !excluded.includes(keyOf(n)));
  const charCounts = {};
  for (const n of tabRows) if (keyOf(n) !== null) charCounts[keyOf(n)] = (charCounts[keyOf(n)] ?? 0) + 1;
  const counts = Object.fromEntries(["unread", "later", "seen", "adopted", "mine"].map((t) => [t, live().filter(inTab(t)).length]));
  return {
    rows: ordered(shown, sort).slice(offset, offset + 4).map((n) => [n.id, n.adopters.size]),
    counts,
    charCounts,
    total: shown.length,
    unfilteredTotal: tabRows.length,
  };
}

async function rpc(name, params) {
  const { data, error } = await reader.client.rpc(name, params);
  assert.equal(error, null, name);
  return data;
}

test("every tab, sort, page and exclusion answers exactly the rows and figures of the model", async () => {
  for (const tab of ["unread", "later", "seen", "adopted", "mine"]) {
    for (const sort of ["new", "adopted"]) {
      for (const offset of [0, 4, 8]) {
        for (const excluded of [[], ["Jin"]]) {
          const got = await rpc("community_notes_feed_page", { p_lang: "ja", p_state: tab, p_sort: sort, p_limit: 4, p_offset: offset, p_excluded_chars: excluded, p_all_chars: NAMES });
          const want = expectedPage(tab, sort, offset, excluded);
          const where = `${tab} ${sort} @${offset} without ${excluded.join(",") || "none"}`;
          assert.deepEqual(got.rows.map((r) => [r.id, r.adopt_count]), want.rows, where);
          assert.deepEqual(got.counts, want.counts, where);
          assert.deepEqual(got.char_counts, want.charCounts, where);
          assert.equal(got.total, want.total, where);
          assert.equal(got.unfiltered_total, want.unfilteredTotal, where);
        }
      }
    }
  }
});

test("the rows carry the reader's flags, and the unread count agrees with the unread tab", async () => {
  const rows = [];
  for (const tab of ["unread", "later", "seen", "adopted"]) rows.push(...(await rpc("community_notes_feed_page", { p_state: tab, p_limit: 100, p_all_chars: NAMES })).rows);
  for (const r of rows) {
    const n = notes.find((x) => x.id === r.id);
    assert.deepEqual([r.adopted, r.seen, r.later, r.mine], [n.adopters.has(me()), n.seen, n.later, false], `note ${notes.indexOf(n)}`);
  }
  assert.equal(await rpc("community_notes_pending_count", { p_lang: "ja" }), expectedPage("unread", "new", 0, []).counts.unread);
});

test("the full list holds every other user's live note in either sort, page by page", async () => {
  for (const sort of ["new", "adopted"]) {
    const want = ordered(live().filter((n) => n.owner !== me()), sort).map((n) => n.id);
    const got = [];
    for (let offset = 0; offset < want.length + 3; offset += 3) got.push(...(await rpc("community_notes_feed", { p_sort: sort, p_limit: 3, p_offset: offset })).map((r) => r.id));
    assert.deepEqual(got, want, sort);
    const jin = (await rpc("community_notes_feed", { p_char_id: "jin", p_sort: sort, p_limit: 100 })).map((r) => r.id);
    assert.deepEqual(jin, ordered(live().filter((n) => n.owner !== me() && n.char === "jin"), sort).map((n) => n.id), `${sort} of one character`);
  }
});

test("a state tab keeps the model's order after its items' creation times change", async () => {
  // The newest and the oldest of the reader's seen notes trade places, and a later note moves first.
  const seen = ordered(live().filter(inTab("seen")), "new");
  const later = ordered(live().filter(inTab("later")), "new");
  const moves = [
    [seen[0], seen[seen.length - 1].at - 1000],
    [seen[seen.length - 1], seen[0].at + 1000],
    [later[later.length - 1], later[0].at + 1000],
  ];
  for (const [n, at] of moves) {
    n.at = at;
    await svc.query("UPDATE contrib_move_notes SET created_at = $2 WHERE id::text = $1", [n.id, new Date(at).toISOString()]);
  }
  for (const tab of ["seen", "later"]) {
    for (const offset of [0, 2]) {
      const got = await rpc("community_notes_feed_page", { p_lang: "ja", p_state: tab, p_sort: "new", p_limit: 2, p_offset: offset, p_excluded_chars: [], p_all_chars: NAMES });
      const want = expectedPage(tab, "new", offset, []);
      assert.deepEqual(got.rows.map((r) => [r.id, r.adopt_count]), want.rows.slice(0, 2), `${tab} @${offset}`);
    }
  }
});
