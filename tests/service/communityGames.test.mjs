// Each build's feeds hold its own game's items: writers and readers of the TEKKEN 8 and the Street
// Fighter 6 build through the real client (which names the SF6 build's game in every request).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { signedInPage } from "./helpers.mjs";

let svc;
const users = {};
before(async () => {
  svc = await startService();
  for (const [key, game] of [["t8Writer", "tekken8"], ["sf6Writer", "sf6"], ["t8Reader", "tekken8"], ["sf6Reader", "sf6"]]) {
    users[key] = await signedInPage(svc, `${key.toLowerCase()}@test`, { game });
    await users[key].client.from("community_prefs").upsert({ user_id: users[key].user.id, share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  }
  const write = async (p, table, row) => {
    const { error } = await p.client.from(table).insert({ user_id: p.user.id, ...row });
    assert.equal(error, null, `${table}: ${error?.message}`);
  };
  for (const [p, who, char] of [[users.t8Writer, "T8", "jin"], [users.sf6Writer, "SF6", "ryu"]]) {
    await write(p, "contrib_matchup_notes", { note_id: "m", char_id: char, text: `${who} matchup` });
    await write(p, "contrib_card_summary_items", { item_id: "s", char_id: char, card_label: "立ち回り", text: `${who} key point` });
    await write(p, "contrib_practice_items", { item_id: "p", name: `${who} drill`, char_id: char });
    await write(p, "contrib_combos", { combo_id: "c", char_id: char, name: `${who} combo`, recipe: "2MK > 236P" });
  }
  await write(users.t8Writer, "contrib_move_notes", { note_id: "n", wavu_id: "Jin-1,2", char_id: "jin", text: "T8 move note" });
});
after(async () => {
  await svc?.stop();
});

async function rpc(p, name, params = {}) {
  const { data, error } = await p.client.rpc(name, params);
  assert.equal(error, null, `${name}: ${error?.message}`);
  return data;
}
const textOf = (r) => r.note ?? r.name;

test("every feed page, list and unread count of a build holds its own game's items only", async () => {
  const kinds = [
    ["community_matchup_notes_feed_page", "community_matchup_notes_feed", "community_matchup_notes_pending_count", "matchup"],
    ["community_card_summary_feed_page", "community_card_summary_feed", "community_card_summary_pending_count", "key point"],
    ["community_practice_feed_page", "community_practice_feed", "community_practice_pending_count", "drill"],
    ["community_combos_feed_page", "community_combos_feed", "community_combos_pending_count", "combo"],
  ];
  for (const [reader, who] of [[users.t8Reader, "T8"], [users.sf6Reader, "SF6"]]) {
    for (const [page, list, count, what] of kinds) {
      const got = await rpc(reader, page, { p_lang: "ja", p_state: "unread", p_limit: 30 });
      assert.deepEqual(got.rows.map(textOf), [`${who} ${what}`], `${who} ${page}`);
      assert.equal(got.counts.unread, 1, `${who} ${page} counts`);
      assert.deepEqual((await rpc(reader, list, { p_limit: 30 })).map(textOf), [`${who} ${what}`], `${who} ${list}`);
      assert.equal(await rpc(reader, count, { p_lang: "ja" }), 1, `${who} ${count}`);
    }
  }
});

test("a TEKKEN 8 move note is in its own build's feed and totals and absent from Street Fighter 6's", async () => {
  const t8 = await rpc(users.t8Reader, "community_notes_feed_page", { p_lang: "ja", p_state: "unread", p_limit: 30, p_all_chars: ["Jin"] });
  assert.deepEqual(t8.rows.map((r) => r.note), ["T8 move note"]);
  const sf6 = await rpc(users.sf6Reader, "community_notes_feed_page", { p_lang: "ja", p_state: "unread", p_limit: 30, p_all_chars: ["Ryu"] });
  assert.deepEqual([sf6.rows, sf6.counts.unread], [[], 0]);
  assert.equal(await rpc(users.sf6Reader, "community_notes_pending_count", { p_lang: "ja" }), 0);
  assert.deepEqual([await rpc(users.t8Reader, "community_notes_total"), await rpc(users.sf6Reader, "community_notes_total")], [1, 0]);
  assert.deepEqual([await rpc(users.t8Reader, "community_matchup_notes_total"), await rpc(users.sf6Reader, "community_matchup_notes_total")], [1, 1]);
  // the writer's own items are in the mine tab of its own build only
  const mine = async (p) => (await rpc(p, "community_matchup_notes_feed_page", { p_state: "mine" })).rows.map((r) => r.note);
  assert.deepEqual(await mine(users.sf6Writer), ["SF6 matchup"]);
  const { rows } = await svc.query("SELECT note_id, game_id FROM contrib_matchup_notes ORDER BY game_id");
  assert.deepEqual(rows, [{ note_id: "m", game_id: "sf6" }, { note_id: "m", game_id: "tekken8" }]);
});
