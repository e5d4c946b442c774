// The community layer against the real database through the gateway and the real client: the
// procedures' shapes, the owner rule, uploads with their holds, batches and retries, read state.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { communityPage } from "./communityModule.mjs";
import { raw } from "./helpers.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

const notesPayload = (rows, tombstones = []) => ({
  table: "contrib_move_notes",
  conflict: "user_id,note_id",
  idColumn: "note_id",
  rows,
  tombstones,
  refsRetry: true,
  dropEmptyIds: true,
});
const moveNote = (i, text = `note ${i}`) => ({ note_id: `n-${i}`, wavu_id: "Jin-1,2", char_id: "jin", text, refs: null, lang: "ja" });

async function shareAll(page) {
  const { error } = await page.client.from("community_prefs").upsert({ user_id: page.user.id, display_name: page.user.email.split("@")[0], share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  assert.equal(error, null);
}

describe("two users sharing through the feeds", () => {
  let a;
  let b;
  before(async () => {
    a = await communityPage(svc, "feed-a@test");
    b = await communityPage(svc, "feed-b@test");
    await shareAll(a);
    await a.mod.uploadRows(a.client, a.user.id, notesPayload([{ ...moveNote(1, "確定反撃 1,2 <b>bold</b>"), refs: [{ id: "Jin-1,2", name: "1,2", cmd: "1,2" }] }]), "notes");
    await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: "m-1", char_id: "kazuya", text: "しゃがみを見る", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
    const r = await a.mod.replaceRows(a.client, a.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [{ item_id: "s-1", char_id: "jin", card_label: "立ち回り", text: "距離を取る", refs: null, pinned: false, focused: false, lang: "ja" }], threshold: 10, chars: ["jin"] }, "items");
    assert.equal(r.held, false);
  });

  test("every feed page answers rows, counts, per-character counts and totals the pages read", async () => {
    b.mod.setFeedNames({ charName: (id) => ({ jin: "Jin", kazuya: "Kazuya" })[id] ?? null, charOfMove: (w) => (w.startsWith("Jin-") ? "jin" : null), allDisplayNames: () => ["Jin", "Kazuya"], idOfName: (n) => n.toLowerCase() });
    const req = { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] };
    const move = await b.mod.loadFeedPage("move", req);
    assert.equal(move.items.length, 1);
    const it = move.items[0];
    assert.equal(it.text, "確定反撃 1,2 <b>bold</b>");
    assert.equal(it.charId, "Jin");
    assert.equal(it.wavuId, "Jin-1,2");
    assert.equal(it.author, "feed-a");
    assert.equal(it.mine, false);
    assert.equal(it.translated, false);
    assert.deepEqual(it.refs, [{ id: "Jin-1,2", name: "1,2", cmd: "1,2" }]);
    assert.deepEqual(move.meta.counts, { unread: 1, later: 0, seen: 0, adopted: 0, mine: 0 });
    assert.deepEqual(move.meta.charCounts, { Jin: 1 });
    assert.equal(move.meta.total, 1);
    const matchup = await b.mod.loadFeedPage("matchup", req);
    assert.deepEqual(matchup.items.map((i) => [i.charId, i.charName, i.text]), [["kazuya", "Kazuya", "しゃがみを見る"]]);
    assert.deepEqual(matchup.meta.charCounts, { Kazuya: 1 });
    const summary = await b.mod.loadFeedPage("summary", req);
    assert.deepEqual(summary.items.map((i) => [i.charId, i.cardLabel, i.text]), [["jin", "立ち回り", "距離を取る"]]);
    const excluded = await b.mod.loadFeedPage("move", { ...req, excludedChars: ["Jin"] });
    assert.equal(excluded.items.length, 0);
    assert.equal(excluded.meta.total, 0);
    assert.equal(excluded.meta.unfilteredTotal, 1);
    assert.deepEqual(await b.mod.unreadCounts(), { move: 1, matchup: 1, summary: 1, practice: 0, combo: 0, clip: 0 });
    // the author's own items are in mine, never in unread
    a.mod.setFeedNames({ charName: () => null, charOfMove: () => "jin", allDisplayNames: () => [], idOfName: () => null });
    assert.equal((await a.mod.loadFeedPage("move", req)).items.length, 0);
    const mine = await a.mod.loadFeedPage("move", { ...req, tab: "mine" });
    assert.deepEqual(mine.items.map((i) => i.mine), [true]);
    assert.deepEqual(await a.mod.unreadCounts(), { move: 0, matchup: 0, summary: 0, practice: 0, combo: 0, clip: 0 });
  });

  test("adopting answers one row with the text, counts the adoption and moves the item to adopted", async () => {
    const req = { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] };
    const [item] = (await b.mod.loadFeedPage("matchup", req)).items;
    let saved = null;
    const r = await b.mod.adoptCommunityNote(item.id, "matchup", "ja", (copy) => (saved = copy));
    assert.deepEqual(r, { ok: true });
    assert.deepEqual(saved, { text: "しゃがみを見る" });
    const adopted = await b.mod.loadFeedPage("matchup", { ...req, tab: "adopted" });
    assert.equal(adopted.items[0].adoptCount, 1);
    assert.equal(adopted.items[0].serverAdopted, true);
    assert.equal((await b.mod.loadFeedPage("matchup", req)).meta.counts.unread, 0);
    const stale = await b.mod.adoptCommunityNote("00000000-0000-4000-8000-000000000000", "matchup", "ja", () => {});
    assert.deepEqual(stale, { ok: false, reason: "stale" });
    const failing = await b.mod.adoptCommunityNote(item.id, "matchup", "ja", () => {
      throw new Error("quota");
    });
    assert.deepEqual(failing, { ok: false, reason: "save" });
    assert.equal(await b.mod.unmarkAdopted(item.id), true);
    assert.equal((await b.mod.loadFeedPage("matchup", req)).items.length, 1);
  });

  test("marking an adoption reaches the service's procedure: another user's item counts, one's own does not", async () => {
    const req = { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] };
    const [summary] = (await b.mod.loadFeedPage("summary", req)).items;
    assert.equal(await a.mod.markAdopted(summary.id, "cardsummary"), false, "the author's own item");
    assert.equal(await b.mod.markAdopted(summary.id, "move"), false, "a kind that is not the item's");
    assert.equal(await b.mod.markAdopted(summary.id, "cardsummary"), true);
    assert.equal((await b.mod.loadFeedPage("summary", { ...req, tab: "adopted" })).items[0].adoptCount, 1);
    assert.equal(await b.mod.unmarkAdopted(summary.id), true);
    assert.equal((await b.mod.loadFeedPage("summary", req)).items.length, 1);
  });

  test("a withdrawn item leaves the feeds and is reported by community_notes_blocked", async () => {
    const { rows } = await svc.query("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, 'w-1', 'Jin-2', 'jin', '消える') RETURNING id::text", [a.user.id]);
    const id = rows[0].id;
    const req = { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] };
    assert.ok((await b.mod.loadFeedPage("move", req)).items.some((i) => i.id === id));
    await svc.query("INSERT INTO community_blocked_notes (note_id) VALUES ($1)", [id]);
    assert.ok(!(await b.mod.loadFeedPage("move", req)).items.some((i) => i.id === id));
    const live = (await b.mod.loadFeedPage("move", req)).items[0].id;
    assert.deepEqual(await b.mod.blockedIds([id, live, "not-a-uuid"]), [id]);
  });

  test("seen and later marks reach note_user_state, later toggles are serialised, counts follow", async () => {
    const req = { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] };
    const [summary] = (await b.mod.loadFeedPage("summary", req)).items;
    const [move] = (await b.mod.loadFeedPage("move", req)).items;
    assert.equal(await b.mod.markSeen([summary.id]), true);
    assert.equal(await b.mod.toggleLater(move.id), true);
    assert.equal(await b.mod.toggleLater(move.id), true);
    assert.equal(await b.mod.toggleLater(move.id), true);
    assert.equal(await b.mod.waitForOutbox(b.user.id), true);
    const { rows } = await svc.query("SELECT note_id, seen_at IS NOT NULL AS seen, later FROM note_user_state WHERE user_id = $1 ORDER BY note_id", [b.user.id]);
    assert.deepEqual(
      rows.map((r) => [r.note_id, r.seen, r.later]).sort(),
      [[move.id, false, true], [summary.id, true, false]].sort(),
    );
    b.mod.invalidateUnread();
    const counts = await b.mod.unreadCounts();
    assert.equal(counts.summary, 0);
    assert.equal(counts.move, 0);
    const later = await b.mod.loadFeedPage("move", { ...req, tab: "later" });
    assert.deepEqual(later.items.map((i) => i.id), [move.id]);
    assert.equal(b.mod.readState().later[move.id], true);
  });
});

describe("sharing turned off", () => {
  test("each flag set off by its owner takes its items out of every other user's lists, counts and rankings; on brings them back", async () => {
    const a = await communityPage(svc, "flags-a@test");
    const b = await communityPage(svc, "flags-b@test");
    await shareAll(a);
    await a.mod.uploadRows(a.client, a.user.id, notesPayload([{ ...moveNote(1), wavu_id: "Lee-1" }]), "notes");
    await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_practice_items", conflict: "user_id,item_id", idColumn: "item_id", rows: [{ item_id: "p-1", name: "確反練習", char_id: "lee" }], tombstones: [] }, "practice");
    await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_move_steps", conflict: "user_id,wavu_id", idColumn: "wavu_id", rows: [{ wavu_id: "Lee-1", dir_l: "easy" }], tombstones: [] }, "steps");
    await a.mod.replaceRows(a.client, a.user.id, { table: "contrib_moves", conflict: "user_id,char_id,card_label,wavu_id", rows: [{ char_id: "lee", card_label: "確反", wavu_id: "Lee-1", pinned: true, focused: false }], threshold: 20 }, "moves");
    const [note] = (await b.client.rpc("community_move_notes", { p_wavu_id: "Lee-1" })).data;
    const seen = async () => {
      const call = async (name, params) => {
        const { data, error } = await b.client.rpc(name, params);
        assert.equal(error, null, name);
        return data;
      };
      b.mod.invalidateUnread();
      const unread = await b.mod.unreadCounts();
      return {
        notes: (await call("community_move_notes", { p_wavu_id: "Lee-1" })).map((r) => r.author),
        unread: [unread.move, unread.practice],
        drills: (await call("community_practice_items", { p_char_id: "lee" })).length,
        steps: await call("community_move_steps_count", { p_wavu_id: "Lee-1" }),
        qc: (await call("community_move_ranking", { p_char_id: "lee", p_kind: "qc" })).length,
        cards: (await call("community_move_ranking", { p_char_id: "lee", p_kind: null })).length,
      };
    };
    const all = await seen();
    assert.deepEqual({ ...all, unread: null }, { notes: ["flags-a"], unread: null, drills: 1, steps: 1, qc: 1, cards: 1 });
    const off = [
      ["notes", { ...all, notes: [], unread: all.unread.map((n) => n - 1), drills: 0, steps: 0 }],
      ["qc", { ...all, qc: 0 }],
      ["cards", { ...all, cards: 0 }],
    ];
    const setFlag = async (kind, on) => (await a.client.from("community_prefs").upsert({ user_id: a.user.id, [`share_${kind}`]: on }, { onConflict: "user_id" })).error;
    for (const [kind, want] of off) {
      assert.equal(await setFlag(kind, false), null);
      assert.deepEqual(await seen(), want, `${kind} off`);
      assert.equal(await setFlag(kind, true), null);
      assert.deepEqual(await seen(), all, `${kind} on again`);
    }
    // The same through raw HTTP with the owner's token; the other user's adopted copy is not withdrawn.
    const total = async () => (await b.client.rpc("community_notes_total")).data;
    const sharedTotal = await total();
    const patch = await raw(svc, "PATCH", `/rest/v1/community_prefs?user_id=eq.${a.user.id}`, { token: (await a.client.auth.getSession()).data.session.access_token, body: { share_notes: false } });
    assert.equal(patch.status, 204, patch.text);
    const anon = await raw(svc, "POST", "/rest/v1/rpc/community_move_notes", { body: { p_wavu_id: "Lee-1" } });
    assert.deepEqual([anon.status, anon.body], [200, []]);
    assert.equal(await total(), sharedTotal - 1, "the home page figure");
    assert.deepEqual(await b.mod.blockedIds([note.id]), []);
  });
});

describe("the owner rule", () => {
  test("another user's rows can be neither written, moved nor deleted", async () => {
    const a = await communityPage(svc, "owner-a@test");
    const b = await communityPage(svc, "owner-b@test");
    await a.mod.uploadRows(a.client, a.user.id, notesPayload([moveNote(1)]), "notes");
    for (const table of ["contrib_move_notes", "note_user_state", "contrib_moves"]) {
      const row = table === "contrib_moves" ? { user_id: a.user.id, char_id: "jin", card_label: "x", wavu_id: "Jin-1" } : { user_id: a.user.id, note_id: "n-1" };
      const { error } = await b.client.from(table).upsert(row);
      assert.ok(error, `${table}: writing under another user's id is refused`);
    }
    const adopt = await b.client.from("contrib_note_adoptions").insert({ adopter_uid: a.user.id, note_id: "x" });
    assert.ok(adopt.error, "an adoption under another user's id is refused");
    await b.client.from("contrib_move_notes").delete().eq("user_id", a.user.id);
    await b.client.from("contrib_move_notes").update({ text: "hijack" }).eq("user_id", a.user.id);
    const seen = await b.client.from("contrib_move_notes").select("*").eq("user_id", a.user.id);
    assert.deepEqual(seen.data, [], "other users' rows are not readable directly");
    const { rows } = await svc.query("SELECT text FROM contrib_move_notes WHERE user_id = $1", [a.user.id]);
    assert.deepEqual(rows, [{ text: "note 1" }]);
    const blocked = await b.client.from("community_blocked_notes").select("*");
    assert.ok(blocked.error || blocked.data.length === 0);
  });
});

describe("uploads", () => {
  test("a missing table is classed as not yet: no trouble, no report", async () => {
    const p = await communityPage(svc, "missing@test");
    let reports = 0;
    p.mod.configureCommunity({ feedbackConfigured: () => true, report: () => void reports++ });
    const out = await p.mod.runKind("notes", { x: 1 }, () => p.mod.uploadRows(p.client, p.user.id, { ...notesPayload([moveNote(1)]), table: "contrib_not_there" }, "notes"));
    assert.equal(out.ok, false);
    assert.equal(out.cls, "missing");
    assert.deepEqual(p.mod.shareStatus.all(), []);
    assert.equal(reports, 0);
  });

  test("a failed upload records a failed trouble and one report a day per kind", async () => {
    const p = await communityPage(svc, "fails@test");
    const reports = [];
    p.mod.configureCommunity({ feedbackConfigured: () => true, report: (m, meta) => void reports.push({ m, meta }), version: () => "9.9.9", userAgent: () => "ua-test" });
    const bad = () => {
      svc.faults.failNext(1, { status: 400, code: "22023", message: "value rejected", match: "/rest/v1/contrib_move_notes" });
      return p.mod.uploadRows(p.client, p.user.id, notesPayload([moveNote(1)]), "notes");
    };
    const out = await p.mod.runKind("notes", { v: 1 }, bad);
    assert.equal(out.cls, "failed");
    assert.equal(p.mod.shareStatus.overall(), "failed");
    assert.equal(reports.length, 1);
    assert.match(reports[0].m, /^共有の送信に失敗しました（自動送信）\nkind: 技ノート\nerror: /);
    assert.equal(reports[0].meta, "type: contrib-upload-failed\nver: 9.9.9\nua: ua-test");
    await p.mod.runKind("notes", { v: 2 }, bad);
    assert.equal(reports.length, 1, "a second failure of the kind sends no second report");
    await p.mod.runKind("notes", { v: 3 }, () => p.mod.uploadRows(p.client, p.user.id, notesPayload([moveNote(1)]), "notes"));
    assert.equal(p.mod.shareStatus.overall(), null);
    assert.ok(Number(p.storage.getItem("toravel.shareLastOk")) > 0);
  });

  test("a full replacement holds a mass deletion and keeps the remote set", async () => {
    const p = await communityPage(svc, "hold@test");
    const rows = (n) => Array.from({ length: n }, (_, i) => ({ char_id: "jin", card_label: "確反", wavu_id: `Jin-${i}`, pinned: false, focused: false }));
    const payload = (n) => ({ table: "contrib_moves", conflict: "user_id,char_id,card_label,wavu_id", rows: rows(n), threshold: 20 });
    const count = async () => Number((await svc.query("SELECT count(*) FROM contrib_moves WHERE user_id = $1", [p.user.id])).rows[0].count);
    assert.equal((await p.mod.replaceRows(p.client, p.user.id, payload(35), "moves")).held, false);
    assert.equal(await count(), 35);
    p.clock.now += 1000;
    const out = await p.mod.runKind("moves", payload(5), async () => ({ held: (await p.mod.replaceRows(p.client, p.user.id, payload(5), "moves")).held }));
    assert.equal(out.held, true);
    assert.equal(await count(), 35, "removing 30 of 35 rows is held back");
    assert.deepEqual(p.mod.shareStatus.all().map((t) => [t.target, t.kind]), [["moves", "held"]]);
    assert.equal(p.mod.shareStatus.overall(), null, "a hold is shown only after a minute");
    assert.equal(p.mod.shareStatus.overall(p.clock.now + 59_999), null);
    assert.equal(p.mod.shareStatus.overall(p.clock.now + 60_000), "held");
    p.clock.now += 1000;
    assert.equal((await p.mod.replaceRows(p.client, p.user.id, payload(20), "moves")).held, false);
    assert.equal(await count(), 20, "removing 15 (under the threshold) goes through");
    const empty = await p.mod.replaceRows(p.client, p.user.id, { ...payload(0) }, "moves");
    assert.equal(empty.held, false);
    assert.equal(await count(), 20, "an empty replacement is never sent");
  });

  test("a full replacement from a device whose clock is off keeps what it sent and removes the rest", async () => {
    const rows = (ids) => ids.map((i) => ({ char_id: "jin", card_label: "確反", wavu_id: `Jin-${i}`, pinned: false, focused: false }));
    const payload = (ids) => ({ table: "contrib_moves", conflict: "user_id,char_id,card_label,wavu_id", rows: rows(ids), threshold: 20 });
    const kept = async (p) => (await svc.query("SELECT wavu_id FROM contrib_moves WHERE user_id = $1 ORDER BY wavu_id", [p.user.id])).rows.map((r) => r.wavu_id);
    for (const [email, offset] of [["clock-ahead@test", 3600_000], ["clock-behind@test", -3600_000]]) {
      const p = await communityPage(svc, email);
      p.clock.now = Date.now() + offset;
      assert.equal((await p.mod.replaceRows(p.client, p.user.id, payload([1, 2, 3, 4]), "moves")).held, false);
      p.clock.now += 1000;
      assert.equal((await p.mod.replaceRows(p.client, p.user.id, payload([2, 3]), "moves")).held, false);
      assert.deepEqual(await kept(p), ["Jin-2", "Jin-3"], email);
    }
  });

  test("key points scoped to their characters: a character's last key point can be removed", async () => {
    const p = await communityPage(svc, "scoped@test");
    const item = (id, char) => ({ item_id: id, char_id: char, card_label: "立ち回り", text: id, refs: null, pinned: false, focused: false, lang: "ja" });
    const base = { table: "contrib_card_summary_items", conflict: "user_id,item_id", threshold: 10 };
    await p.mod.replaceRows(p.client, p.user.id, { ...base, rows: [item("i1", "jin"), item("i2", "kazuya")], chars: ["jin", "kazuya"] }, "items");
    p.clock.now += 1000;
    await p.mod.replaceRows(p.client, p.user.id, { ...base, rows: [], chars: ["jin"] }, "items");
    const { rows } = await svc.query("SELECT item_id FROM contrib_card_summary_items WHERE user_id = $1", [p.user.id]);
    assert.deepEqual(rows, [{ item_id: "i2" }]);
  });

  test("tombstones are deleted 100 ids in one request, sidestep levels 25 one by one", async () => {
    const p = await communityPage(svc, "tombs@test");
    const tombs = Array.from({ length: 150 }, (_, i) => `t-${i}`);
    await p.mod.uploadRows(p.client, p.user.id, notesPayload(tombs.slice(0, 120).map((id) => ({ ...moveNote(0), note_id: id }))), "notes");
    const from = p.urls.length;
    await p.mod.uploadRows(p.client, p.user.id, notesPayload([moveNote(1)], tombs), "notes");
    const deletes = p.urls.slice(from).filter((u) => u.method === "DELETE" && u.url.includes("note_id=in."));
    assert.equal(deletes.length, 1);
    assert.equal(deletes[0].url.split("note_id=in.(")[1].split(")")[0].split(",").length, 100);
    const left = (await svc.query("SELECT count(*) FROM contrib_move_notes WHERE user_id = $1", [p.user.id])).rows[0].count;
    assert.equal(Number(left), 21, "the first 100 tombstones went, 20 older rows and the new note stay");
    const stepTombs = Array.from({ length: 30 }, (_, i) => `Jin-${i}`);
    const s0 = p.urls.length;
    await p.mod.uploadRows(p.client, p.user.id, { table: "contrib_move_steps", conflict: "user_id,wavu_id", idColumn: "wavu_id", rows: [], tombstones: stepTombs, singleDeletes: true }, "steps");
    assert.equal(p.urls.slice(s0).filter((u) => u.method === "DELETE").length, 25);
  });

  test("a batch rejected because of refs is sent once more without them", async () => {
    const p = await communityPage(svc, "refs@test");
    const s0 = p.urls.length;
    await p.mod.uploadRows(p.client, p.user.id, notesPayload([{ ...moveNote(1), refs: { not: "an array" } }]), "notes");
    const posts = p.urls.slice(s0).filter((u) => u.method === "POST");
    assert.equal(posts.length, 2);
    const { rows } = await svc.query("SELECT text, refs FROM contrib_move_notes WHERE user_id = $1", [p.user.id]);
    assert.deepEqual(rows, [{ text: "note 1", refs: null }]);
    await assert.rejects(p.mod.uploadRows(p.client, p.user.id, { ...notesPayload([{ ...moveNote(2), refs: { not: "an array" } }]), refsRetry: false }, "notes"));
  });

  test("sharing is turned on once per user per page life, and only with consent", async () => {
    const off = await communityPage(svc, "noconsent@test", { consent: false });
    assert.equal(await off.mod.ensureSharingOn(true), false);
    const p = await communityPage(svc, "ensure@test");
    assert.equal(await p.mod.ensureSharingOn(true), true);
    assert.equal(await p.mod.ensureSharingOn(true), false);
    const prefs = await p.mod.readCommunityPrefs();
    assert.deepEqual({ ...prefs, updatedAt: typeof prefs.updatedAt }, { displayName: null, shareQc: true, shareCards: true, shareNotes: true, known: true, updatedAt: "string" });
    await p.mod.setDisplayName("  とら  ");
    assert.equal((await p.mod.readCommunityPrefs()).displayName, "とら");
    // Unforced tries: one each 30 s, counted from the last try even when it found no user.
    const q = await communityPage(svc, "ensure-later@test");
    q.signOutAs(null);
    assert.equal(await q.mod.ensureSharingOn(), false);
    q.signOutAs(q.user.id);
    q.clock.now += 29_999;
    assert.equal(await q.mod.ensureSharingOn(), false);
    q.clock.now += 1;
    assert.equal(await q.mod.ensureSharingOn(), true);
  });
});
