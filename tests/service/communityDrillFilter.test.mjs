// The drill feed's character filter against the real database through the real client: a drill
// names the player's own character and the opponent, and is hidden when either is excluded. The
// per-character counts count a drill under each of its characters, the totals once, and the kept
// counts stay equal to the stored drills as their characters change.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { communityPage } from "./communityModule.mjs";

let svc;
let writer;
let reader;
const NAMES = { jin: "Jin", kazuya: "Kazuya", lee: "Lee" };
const names = () => ({
  charName: (id) => NAMES[id] ?? null,
  charOfMove: () => null,
  allDisplayNames: () => Object.values(NAMES),
  idOfName: (n) => Object.keys(NAMES).find((k) => NAMES[k] === n) ?? null,
});

before(async () => {
  svc = await startService();
  writer = await communityPage(svc, "drill-writer@test");
  reader = await communityPage(svc, "drill-reader@test");
  for (const p of [writer, reader]) {
    p.mod.setFeedNames(names());
    const { error } = await p.client.from("community_prefs").upsert({ user_id: p.user.id, display_name: p.user.email.split("@")[0], share_notes: true }, { onConflict: "user_id" });
    assert.equal(error, null);
  }
  const rows = [
    { item_id: "both", name: "both", char_id: "kazuya", your_char_id: "jin" },
    { item_id: "opp", name: "opp", char_id: "kazuya", your_char_id: null },
    { item_id: "own", name: "own", char_id: null, your_char_id: "jin" },
    { item_id: "same", name: "same", char_id: "lee", your_char_id: "lee" },
    { item_id: "none", name: "none", char_id: null, your_char_id: null },
  ].map((r) => ({ memo: null, label: "", refs: null, lang: "ja", ...r }));
  await writer.mod.uploadRows(writer.client, writer.user.id, { table: "contrib_practice_items", conflict: "user_id,item_id", idColumn: "item_id", rows, tombstones: [] }, "practice");
});
after(async () => {
  await svc?.stop();
});

async function page(p, tab, excludedChars) {
  const { items, meta } = await p.mod.loadFeedPage("practice", { tab, sort: "new", page: 1, pageSize: 30, excludedChars });
  return { names: items.map((i) => i.name).sort(), total: meta.total, unfilteredTotal: meta.unfilteredTotal, charCounts: meta.charCounts };
}

// The kept counts of the drills against a count over the stored rows, per character pair.
async function assertKeptDrills(step) {
  const fresh = await svc.query(`SELECT char_id, your_char_id, count(*)::int AS n FROM contrib_practice_items WHERE coalesce(name, '') <> ''
    GROUP BY 1, 2 ORDER BY 1 NULLS FIRST, 2 NULLS FIRST`);
  const kept = await svc.query(`SELECT char_id, your_char_id, n::int FROM toravel_admin.feed_shared_counts WHERE kind = 'practice' AND n <> 0
    ORDER BY 1 NULLS FIRST, 2 NULLS FIRST`);
  assert.deepEqual(kept.rows, fresh.rows, `kept drill counts after ${step}`);
}

test("a drill is hidden when either of its characters is excluded, and the counts and totals agree with what is shown", async () => {
  await assertKeptDrills("the upload");
  const cases = [
    [[], ["both", "none", "opp", "own", "same"], 5],
    [["Jin"], ["none", "opp", "same"], 3],
    [["Kazuya"], ["none", "own", "same"], 3],
    [["Lee"], ["both", "none", "opp", "own"], 4],
    [["Jin", "Kazuya", "Lee"], ["none"], 1],
  ];
  for (const [excluded, shown, total] of cases) {
    const got = await page(reader, "unread", excluded);
    assert.deepEqual(got.names, shown, `shown with ${excluded.join(",") || "nothing"} excluded`);
    assert.equal(got.total, total, `total with ${excluded.join(",") || "nothing"} excluded`);
    assert.equal(got.unfilteredTotal, 5, `unfiltered total with ${excluded.join(",") || "nothing"} excluded`);
    // A drill counts under each of its characters, once under a character it names twice.
    assert.deepEqual(got.charCounts, { Jin: 2, Kazuya: 2, Lee: 1 });
  }
  // The writer's own tab filters the same way.
  assert.deepEqual((await page(writer, "mine", ["Jin"])).names, ["none", "opp", "same"]);
});

test("a read drill leaves the unread counts and joins the read tab's under both its characters", async () => {
  await svc.query("INSERT INTO note_user_state (user_id, note_id, seen_at, later) SELECT $1, id::text, now(), false FROM contrib_practice_items WHERE item_id = 'both'", [reader.user.id]);
  const seen = await page(reader, "seen", ["Jin"]);
  assert.deepEqual(seen, { names: [], total: 0, unfilteredTotal: 1, charCounts: { Jin: 1, Kazuya: 1 } });
  assert.deepEqual(await page(reader, "unread", ["Lee"]), { names: ["none", "opp", "own"], total: 3, unfilteredTotal: 4, charCounts: { Jin: 1, Kazuya: 1, Lee: 1 } });
});

test("a drill whose own character changes is counted and filtered under the new one", async () => {
  await svc.query("UPDATE contrib_practice_items SET your_char_id = 'lee' WHERE item_id = 'opp'");
  await assertKeptDrills("an edit of the own character");
  const got = await page(reader, "unread", ["Lee"]);
  assert.deepEqual(got, { names: ["none", "own"], total: 2, unfilteredTotal: 4, charCounts: { Jin: 1, Kazuya: 1, Lee: 2 } });
  await svc.query("UPDATE contrib_practice_items SET your_char_id = NULL WHERE item_id = 'same'");
  await assertKeptDrills("the own character cleared");
  await svc.query("UPDATE community_prefs SET share_notes = false WHERE user_id = $1", [writer.user.id]);
  await svc.query("UPDATE community_prefs SET share_notes = true WHERE user_id = $1", [writer.user.id]);
  await assertKeptDrills("sharing turned off and on");
});
