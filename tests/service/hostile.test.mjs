// One signed-in user against the others: what a crafted request through the real client or raw
// HTTP may store, change, count or hold, with two users on the real schema.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

const FAR = "2999-01-01T00:00:00.000Z";
const dbNow = async () => Date.parse((await svc.query("SELECT to_json(now()) #>> '{}' AS t")).rows[0].t);
const share = (p) => svc.query("INSERT INTO community_prefs (user_id, display_name, share_qc, share_cards, share_notes) VALUES ($1, $2, true, true, true) ON CONFLICT (user_id) DO UPDATE SET share_qc = true, share_cards = true, share_notes = true", [p.user.id, p.user.email.split("@")[0]]);
const rpc = async (p, name, params) => {
  const { data, error } = await p.client.rpc(name, params);
  assert.equal(error, null, `${name}: ${error?.message}`);
  return data;
};
const PAGE = { p_lang: "ja", p_state: "unread", p_sort: "new", p_limit: 30, p_offset: 0 };

describe("forged times and unbounded rows", () => {
  let a;
  let b;
  before(async () => {
    a = await signedInPage(svc, "times-a@test");
    b = await signedInPage(svc, "times-b@test");
    await share(a);
  });

  test("created_at and updated_at are the service's, on insert, upsert and update, through the client and raw HTTP", async () => {
    const t0 = await dbNow();
    const viaClient = await a.client.from("contrib_matchup_notes").insert({ user_id: a.user.id, note_id: "far-1", char_id: "jin", text: "上に居座る", created_at: FAR, updated_at: FAR }).select("created_at,updated_at");
    assert.equal(viaClient.error, null);
    const viaHttp = await raw(svc, "POST", "/rest/v1/contrib_matchup_notes?on_conflict=user_id,note_id", {
      token: a.token,
      body: [{ user_id: a.user.id, note_id: "far-2", char_id: "jin", text: "未来から", created_at: FAR, updated_at: FAR }],
      headers: { Prefer: "resolution=merge-duplicates,return=representation" },
    });
    assert.equal(viaHttp.status, 201, viaHttp.text);
    const patched = await raw(svc, "PATCH", `/rest/v1/contrib_matchup_notes?note_id=eq.far-2`, { token: a.token, body: { created_at: FAR, updated_at: FAR }, headers: { Prefer: "return=representation" } });
    assert.equal(patched.status, 200, patched.text);
    const t1 = await dbNow();
    for (const r of [...viaClient.data, ...viaHttp.body, ...patched.body]) {
      for (const at of [r.created_at, r.updated_at]) assert.ok(Date.parse(at) >= t0 - 1 && Date.parse(at) <= t1 + 1, `stored ${at}`);
    }
    // The other user's newest-first feed does not open with a row from the year 2999.
    const page = await rpc(b, "community_matchup_notes_feed_page", PAGE);
    assert.equal(page.rows.length, 2);
    for (const r of page.rows) assert.ok(Date.parse(r.created_at) <= t1 + 1, r.created_at);
  });

  test("texts and lists over their bounds are refused; texts at the bounds are kept", async () => {
    const cases = [
      ["contrib_move_notes", { note_id: "big", wavu_id: "Jin-1", char_id: "jin", text: "字".repeat(201) }, { text: "字".repeat(200) }],
      ["contrib_matchup_notes", { note_id: "big", char_id: "jin", text: "x".repeat(1001) }, { text: "x".repeat(1000) }],
      ["contrib_card_summary_items", { item_id: "big", char_id: "jin", card_label: "確反", text: "x".repeat(1001) }, { text: "x".repeat(1000) }],
      ["contrib_practice_items", { item_id: "big", name: "x".repeat(121) }, { name: "x".repeat(120) }],
      ["contrib_practice_items", { item_id: "big2", name: "練習", memo: "x".repeat(501) }, { memo: "x".repeat(500) }],
      ["contrib_combos", { combo_id: "big", char_id: "jin", name: "x".repeat(61), recipe: "1,2" }, { name: "x".repeat(60) }],
      ["contrib_combos", { combo_id: "big2", char_id: "jin", name: "c", recipe: "1,2", note: "x".repeat(301) }, { note: "x".repeat(300) }],
      ["contrib_clips", { clip_id: "big", char_id: "jin", url: "https://example.com/" + "x".repeat(2100), source_key: "k" }, { url: "https://example.com/v" }],
      ["contrib_focus", { focus_id: "big", game_id: "tekken8", text: "x".repeat(501) }, { text: "x".repeat(500) }],
      ["contrib_move_notes", { note_id: "refs", wavu_id: "Jin-1", char_id: "jin", text: "1,2", refs: Array.from({ length: 201 }, () => ({ id: "Jin-1,2", name: "1,2", cmd: "1,2" })) }, { refs: [{ id: "Jin-1,2", name: "1,2", cmd: "1,2" }] }],
      ["contrib_move_notes", { note_id: "x".repeat(201), wavu_id: "Jin-1", char_id: "jin", text: "id" }, { note_id: "x".repeat(200) }],
    ];
    for (const [table, row, fix] of cases) {
      const bad = await raw(svc, "POST", `/rest/v1/${table}`, { token: a.token, body: { user_id: a.user.id, ...row } });
      assert.equal(bad.status, 400, `${table} ${Object.keys(row).join(",")}: ${bad.text}`);
      assert.equal(bad.body.code, "23514");
      const { error } = await a.client.from(table).insert({ user_id: a.user.id, ...row, ...fix });
      assert.equal(error, null, `${table} at the bound: ${error?.message}`);
    }
    // A 6 MiB note never reaches the table.
    const huge = await raw(svc, "POST", "/rest/v1/contrib_move_notes", { token: a.token, body: { user_id: a.user.id, note_id: "6mib", wavu_id: "Jin-1", text: "x".repeat(6 << 20) } });
    assert.equal(huge.status, 400);
    assert.equal((await svc.query("SELECT count(*)::int AS n FROM contrib_move_notes WHERE note_id = '6mib'")).rows[0].n, 0);
  });

  test("game_id holds only the two games: a batch of 2,000 made-up games stores nothing", async () => {
    const rows = Array.from({ length: 2000 }, (_, i) => ({ user_id: a.user.id, game_id: `g${i}`, data: { i } }));
    const many = await raw(svc, "POST", "/rest/v1/game_backups", { token: a.token, body: rows });
    assert.equal(many.status, 400, many.text);
    for (const [table, row] of [
      ["game_backups", { game_id: "tekken9", data: {} }],
      ["contrib_clips", { clip_id: "g", game_id: "tekken9", char_id: "jin", url: "https://example.com/v", source_key: "k" }],
      ["contrib_focus", { focus_id: "g", game_id: "", text: "t" }],
    ]) {
      const { error } = await a.client.from(table).insert({ user_id: a.user.id, ...row });
      assert.equal(error?.code, "23514", table);
    }
    for (const game_id of ["tekken8", "sf6"]) {
      const { error } = await a.client.from("game_backups").insert({ user_id: a.user.id, game_id, data: { ok: true } });
      assert.equal(error, null, game_id);
    }
    assert.equal((await svc.query("SELECT count(*)::int AS n FROM game_backups WHERE user_id = $1", [a.user.id])).rows[0].n, 2);
  });

  test("a full feed list hands out at most 100 rows a call, also to an anonymous caller", async () => {
    await svc.query("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) SELECT $1, 'many-' || g, 'Jin-1', 'jin', 'n' || g FROM generate_series(1, 150) g", [a.user.id]);
    const list = await rpc(b, "community_notes_feed", { p_limit: 1000 });
    assert.equal(list.length, 100);
    const anon = await raw(svc, "POST", "/rest/v1/rpc/community_notes_feed", { body: { p_limit: 1000 } });
    assert.equal(anon.status, 200);
    assert.equal(anon.body.length, 100);
    const next = await rpc(b, "community_notes_feed", { p_limit: 100, p_offset: 100 });
    assert.ok(next.length >= 50, "the rest is reached page by page");
  });
});

describe("a withdrawn item stays withdrawn", () => {
  let a;
  let b;
  const inFeed = async (kind, id) => {
    const name = { move: "community_notes_feed", matchup: "community_matchup_notes_feed" }[kind];
    return (await rpc(b, name, { p_limit: 100 })).some((r) => r.id === id);
  };
  before(async () => {
    a = await signedInPage(svc, "withdraw-a@test");
    b = await signedInPage(svc, "withdraw-b@test");
    await share(a);
  });

  test("its author can change neither its community id nor its creation time, through the client or raw HTTP", async () => {
    const { data, error } = await a.client.from("contrib_move_notes").insert({ user_id: a.user.id, note_id: "w-1", wavu_id: "Jin-1", char_id: "jin", text: "消される" }).select("id,created_at").single();
    assert.equal(error, null);
    await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [data.id]);
    assert.equal(await inFeed("move", data.id), false);
    const other = "00000000-0000-4000-8000-00000000abcd";
    const viaClient = await a.client.from("contrib_move_notes").update({ id: other }).eq("note_id", "w-1").select("id");
    assert.equal(viaClient.error?.code, "42501");
    const viaHttp = await raw(svc, "PATCH", "/rest/v1/contrib_move_notes?note_id=eq.w-1", { token: a.token, body: { id: other, created_at: FAR } });
    assert.equal(viaHttp.status, 403, viaHttp.text);
    // an upsert naming another id either is refused or keeps the id; the rows below tell
    await raw(svc, "POST", "/rest/v1/contrib_move_notes?on_conflict=user_id,note_id", {
      token: a.token,
      body: [{ user_id: a.user.id, note_id: "w-1", wavu_id: "Jin-1", char_id: "jin", text: "戻ってきた", id: other }],
      headers: { Prefer: "resolution=merge-duplicates" },
    });
    const { rows } = await svc.query("SELECT id::text, created_at FROM contrib_move_notes WHERE user_id = $1 AND note_id = 'w-1'", [a.user.id]);
    assert.deepEqual(rows.map((r) => [r.id, r.created_at.toISOString()]), [[data.id, new Date(data.created_at).toISOString()]]);
    assert.equal(await inFeed("move", data.id), false);
  });

  test("written again under its key after removal, or moved to another key, it is still out of the feeds", async () => {
    const { data } = await a.client.from("contrib_matchup_notes").insert({ user_id: a.user.id, note_id: "w-2", char_id: "jin", text: "消される" }).select("id").single();
    await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [data.id]);
    // removed and uploaded again, as the uploader would after a local edit
    assert.equal((await a.client.from("contrib_matchup_notes").delete().eq("user_id", a.user.id).eq("note_id", "w-2")).error, null);
    const again = await raw(svc, "POST", "/rest/v1/contrib_matchup_notes?on_conflict=user_id,note_id&select=id", {
      token: a.token,
      body: [{ user_id: a.user.id, note_id: "w-2", char_id: "jin", text: "また出す" }],
      headers: { Prefer: "resolution=merge-duplicates,return=representation" },
    });
    assert.equal(again.status, 201, again.text);
    assert.equal(again.body[0].id, data.id, "the row takes the withdrawn id back");
    assert.equal(await inFeed("matchup", data.id), false);
    const page = await rpc(b, "community_matchup_notes_feed_page", PAGE);
    assert.ok(!page.rows.some((r) => r.id === data.id));
    // its key changed: the id goes with it
    const moved = await a.client.from("contrib_matchup_notes").update({ note_id: "w-2b" }).eq("note_id", "w-2").select("id");
    assert.equal(moved.error, null);
    assert.deepEqual(moved.data, [{ id: data.id }]);
    assert.equal(await inFeed("matchup", data.id), false);
    // the other user's own note under the same key is not touched by the withdrawal
    const theirs = await b.client.from("contrib_matchup_notes").insert({ user_id: b.user.id, note_id: "w-2", char_id: "jin", text: "別人" }).select("id").single();
    assert.notEqual(theirs.data.id, data.id);
  });
});

describe("counts one user cannot inflate", () => {
  let a;
  let b;
  let c;
  before(async () => {
    a = await signedInPage(svc, "counts-a@test");
    b = await signedInPage(svc, "counts-b@test");
    c = await signedInPage(svc, "counts-c@test");
    for (const p of [a, b]) await share(p);
  });

  test("one id space: an id sent with a new row is not taken, so no row shares another kind's counts and state", async () => {
    const { data: note } = await b.client.from("contrib_move_notes").insert({ user_id: b.user.id, note_id: "real", wavu_id: "Jin-1", char_id: "jin", text: "本物" }).select("id").single();
    assert.equal(await rpc(c, "community_mark_adopted", { p_note_id: note.id, p_kind: "move" }), true);
    const viaClient = await a.client.from("contrib_matchup_notes").insert({ user_id: a.user.id, note_id: "copy", char_id: "jin", text: "乗っ取り", id: note.id }).select("id").single();
    assert.equal(viaClient.error, null);
    const viaHttp = await raw(svc, "POST", "/rest/v1/contrib_practice_items?select=id", { token: a.token, body: { user_id: a.user.id, item_id: "copy", name: "乗っ取り", id: note.id }, headers: { Prefer: "return=representation" } });
    assert.equal(viaHttp.status, 201, viaHttp.text);
    for (const id of [viaClient.data.id, viaHttp.body[0].id]) assert.notEqual(id, note.id);
    const matchup = await rpc(c, "community_matchup_notes_feed", { p_limit: 100 });
    const mine = matchup.find((r) => r.note === "乗っ取り");
    assert.deepEqual([mine.adopt_count, mine.adopted], [0, false], "the reader's adoption of the move note is not on the matchup note");
  });

  test("adoptions go through their procedure only: none of one's own, of a missing item or of another kind", async () => {
    const { data: own } = await a.client.from("contrib_practice_items").insert({ user_id: a.user.id, item_id: "own", name: "自分の練習" }).select("id").single();
    const direct = await a.client.from("contrib_note_adoptions").insert({ adopter_uid: a.user.id, note_id: own.id, note_kind: "practice" });
    assert.equal(direct.error?.code, "42501");
    const http = await raw(svc, "POST", "/rest/v1/contrib_note_adoptions?on_conflict=adopter_uid,note_id", { token: a.token, body: { adopter_uid: a.user.id, note_id: own.id, note_kind: "practice" }, headers: { Prefer: "resolution=merge-duplicates" } });
    assert.equal(http.status, 403, http.text);
    const cases = [
      [a, own.id, "practice", false, "one's own item"],
      [b, own.id, "combo", false, "another kind"],
      [b, "00000000-0000-4000-8000-000000000000", "practice", false, "a missing item"],
      [b, own.id, "practice", true, "another user's item"],
      [b, own.id, "practice", true, "the same adoption again"],
    ];
    for (const [p, id, kind, want, what] of cases) assert.equal(await rpc(p, "community_mark_adopted", { p_note_id: id, p_kind: kind }), want, what);
    const bad = await b.client.rpc("community_mark_adopted", { p_note_id: own.id, p_kind: "anything" });
    assert.equal(bad.error?.code, "22023");
    const { rows } = await svc.query("SELECT adopter_uid FROM contrib_note_adoptions WHERE note_id = $1", [own.id]);
    assert.deepEqual(rows, [{ adopter_uid: b.user.id }]);
    const list = await rpc(c, "community_practice_items", { p_limit: 50 });
    assert.equal(list.find((r) => r.id === own.id).adopt_count, 1);
    // one's own adoption is still removed directly
    const del = await b.client.from("contrib_note_adoptions").delete().eq("adopter_uid", b.user.id).eq("note_id", own.id).select();
    assert.equal(del.data.length, 1);
  });

  test("a move one user put under 300 card labels counts once in the rankings", async () => {
    const labels = Array.from({ length: 300 }, (_, i) => ({ user_id: a.user.id, char_id: "kazuya", card_label: `札${i}`, wavu_id: "Kazuya-1,2", pinned: true, focused: true }));
    assert.equal((await a.client.from("contrib_moves").insert(labels)).error, null);
    const http = await raw(svc, "POST", "/rest/v1/contrib_moves", { token: b.token, body: [{ user_id: b.user.id, char_id: "kazuya", card_label: "確反", wavu_id: "Kazuya-1,2", pinned: true }, { user_id: b.user.id, char_id: "kazuya", card_label: "確反", wavu_id: "Kazuya-2", pinned: false }] });
    assert.equal(http.status, 201, http.text);
    const ranking = await rpc(c, "community_move_ranking", { p_char_id: "kazuya", p_kind: null, p_card_label: null, p_limit: 30 });
    assert.deepEqual(ranking, [{ wavu_id: "Kazuya-1,2", cnt: 2 }, { wavu_id: "Kazuya-2", cnt: 1 }]);
    const qc = await rpc(c, "community_move_ranking", { p_char_id: "kazuya", p_kind: "qc", p_card_label: null, p_limit: 30 });
    assert.deepEqual(qc, [{ wavu_id: "Kazuya-1,2", cnt: 2 }]);
    const byCard = await rpc(c, "community_card_move_ranking", { p_char_id: "kazuya", p_kind: "qc", p_limit: 200 });
    assert.deepEqual([...new Set(byCard.map((r) => r.cnt))], [1], "one user's move under a label counts once");
  });
});

describe("no request holds a connection for long", () => {
  let a;
  let b;
  before(async () => {
    a = await signedInPage(svc, "long-a@test");
    b = await signedInPage(svc, "long-b@test");
    await share(a);
    await svc.query("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) SELECT $1, 'long-' || g, 'Jin-1', 'char' || (g % 40), 'n' || g FROM generate_series(1, 80) g", [a.user.id]);
  });

  test("array arguments over their bounds are refused before any work, through the client and raw HTTP", async () => {
    const names = (n, len = 40) => Array.from({ length: n }, (_, i) => `${i}`.padEnd(len, "x"));
    const cases = [
      ["community_notes_feed_page", { ...PAGE, p_all_chars: names(2000) }],
      ["community_notes_feed_page", { ...PAGE, p_excluded_chars: names(3000, 20), p_all_chars: names(40) }],
      ["community_notes_feed_page", { ...PAGE, p_all_chars: ["x".repeat(65)] }],
      ["community_matchup_notes_feed_page", { ...PAGE, p_excluded_chars: names(501, 8) }],
      ["community_notes_blocked", { p_ids: names(10001, 36) }],
    ];
    for (const [name, body] of cases) {
      const { error } = await b.client.rpc(name, body);
      assert.equal(error?.code, "22023", `${name} through the client`);
      const http = await raw(svc, "POST", `/rest/v1/rpc/${name}`, { token: b.token, body });
      assert.deepEqual([http.status, http.body?.code], [400, "22023"], `${name} through raw HTTP`);
    }
  });

  test("names at the bound match the characters as a roster does", async () => {
    const roster = Array.from({ length: 40 }, (_, i) => `Char ${i}`);
    const padded = [...roster, ...Array.from({ length: 460 }, (_, i) => `Other-${i}`.padEnd(64, "y"))];
    const want = await rpc(b, "community_notes_feed_page", { ...PAGE, p_excluded_chars: ["Char 3"], p_all_chars: roster });
    const got = await rpc(b, "community_notes_feed_page", { ...PAGE, p_excluded_chars: ["Char 3"], p_all_chars: padded });
    assert.deepEqual(got, want);
    assert.equal(got.char_counts["Char 7"], 2);
    assert.equal(got.unfiltered_total - got.total, 2, "the excluded character's two notes");
  });

  test("the request roles have statement timeouts, and the gateway applies a role's settings to each request", async () => {
    const { rows } = await svc.query(
      "SELECT r.rolname, c FROM pg_db_role_setting s JOIN pg_roles r ON r.oid = s.setrole CROSS JOIN unnest(s.setconfig) c WHERE r.rolname IN ('anon', 'authenticated') AND c LIKE 'statement_timeout=%' ORDER BY 1",
    );
    assert.deepEqual(rows.map((r) => [r.rolname, r.c]), [["anon", "statement_timeout=3s"], ["authenticated", "statement_timeout=8s"]]);
    await svc.query("CREATE FUNCTION public.hold_connection() RETURNS integer LANGUAGE sql AS 'SELECT 1 FROM pg_sleep(30)'");
    await svc.query("GRANT EXECUTE ON FUNCTION public.hold_connection() TO authenticated");
    await svc.query("ALTER ROLE authenticated SET statement_timeout = '100ms'");
    try {
      const { error } = await b.client.rpc("hold_connection");
      assert.equal(error?.code, "57014", "cancelled by the statement timeout");
      const http = await raw(svc, "POST", "/rest/v1/rpc/hold_connection", { token: a.token, body: {} });
      assert.equal(http.body?.code, "57014");
    } finally {
      await svc.query("ALTER ROLE authenticated SET statement_timeout = '8s'");
      await svc.query("DROP FUNCTION public.hold_connection()");
    }
    const page = await rpc(b, "community_notes_feed_page", PAGE);
    assert.ok(page.rows.length > 0, "an honest call after it is answered");
  });
});

describe("a deleted account leaves no record naming it", () => {
  test("its withdrawals keep only the community id, and other users' adoptions of its items go", async () => {
    const leaver = await signedInPage(svc, "gone-a@test");
    const adopter = await signedInPage(svc, "gone-b@test");
    await share(leaver);
    const kept = await leaver.client.from("contrib_move_notes").insert({ user_id: leaver.user.id, note_id: "g-1", wavu_id: "Jin-1", char_id: "jin", text: "採用される" }).select("id").single();
    const withdrawn = await leaver.client.from("contrib_move_notes").insert({ user_id: leaver.user.id, note_id: "g-2", wavu_id: "Jin-2", char_id: "jin", text: "消される" }).select("id").single();
    assert.equal(await rpc(adopter, "community_mark_adopted", { p_note_id: kept.data.id, p_kind: "move" }), true);
    await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [withdrawn.data.id]);
    const named = await svc.query("SELECT owner, item_key FROM community_blocked_notes WHERE note_id = $1", [withdrawn.data.id]);
    assert.deepEqual(named.rows, [{ owner: leaver.user.id, item_key: ["g-2"] }]);

    assert.equal((await leaver.client.rpc("delete_own_account")).error, null);
    const after = await svc.query("SELECT note_id, owner, item_key, item_table FROM community_blocked_notes WHERE note_id = $1", [withdrawn.data.id]);
    assert.deepEqual(after.rows, [{ note_id: withdrawn.data.id, owner: null, item_key: null, item_table: null }], "the id stays withdrawn, nothing names the owner");
    const adoptions = await svc.query("SELECT count(*)::int AS n FROM contrib_note_adoptions WHERE note_id = $1", [kept.data.id]);
    assert.equal(adoptions.rows[0].n, 0);
  });
});
