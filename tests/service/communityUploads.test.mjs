// The uploader's runs from the local records against the real database through the gateway:
// deleted key points, drills whose character is unknown, the note cap, the display name by change
// time, and uploads waiting for a writable sync state.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { readFile } from "node:fs/promises";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "./harness.mjs";
import { communityPage } from "./communityModule.mjs";

const T8 = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "public", "framedata", "t8");
const folderFetch = async (url) => {
  try {
    const text = await readFile(join(T8, url.replace(/^\/framedata\/[^/]+\//, "")), "utf8");
    return { ok: true, json: async () => JSON.parse(text) };
  } catch {
    return { ok: false, json: async () => null };
  }
};

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

/** A signed-in page that shares everything, with the shipped roster loaded. */
async function sharingPage(email, opts) {
  const p = await communityPage(svc, email, opts);
  p.mod.configureFrameData({ fetch: folderFetch, base: "/framedata/t8", game: "tekken8" });
  await p.mod.loadRoster();
  const { error } = await p.client.from("community_prefs").upsert({ user_id: p.user.id, share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
  assert.equal(error, null);
  return p;
}

const JIN = { id: "char-jin", gameId: "tekken8", name: "仁", nameEn: "Jin" };
/** Waits (polling every 25 ms, at most 5 s) until the check holds. */
async function until(check) {
  for (let i = 0; i < 200; i++, await new Promise((r) => setTimeout(r, 25))) if (await check()) return;
  throw new Error("timed out");
}
const rowsOf = async (table, uid, cols) => (await svc.query(`SELECT ${cols} FROM ${table} WHERE user_id = $1 ORDER BY 1`, [uid])).rows;

describe("key points deleted on this device", () => {
  test("twelve of fifteen cards with shared key points deleted take their key points off the service at the next run, not held as a mass deletion", async () => {
    const p = await sharingPage("keypoints@test");
    const labels = Array.from({ length: 15 }, (_, i) => `要点${String.fromCharCode(0x41 + i)}`);
    const sheet = { id: "sheet-jin", gameId: "tekken8", characterId: JIN.id, cards: labels.map((label, i) => ({ id: `card-${i}`, label, tab: "plan", summary: `${label}の意識` })) };
    p.mod.writeJson(p.mod.K.characters, [JIN]);
    p.mod.writeJson(p.mod.K.sheets, [sheet]);
    await p.mod.uploadRun();
    assert.equal((await rowsOf("contrib_card_summaries", p.user.id, "card_label")).length, 15);
    for (let i = 0; i < 12; i++) p.mod.onStoredSheet("sheet-jin", (s) => p.mod.deleteCard(s, `card-${i}`));
    assert.equal(p.mod.readList(p.mod.K.cardSummariesDeleted).length, 12, "the store keeps a grave per deleted card with a key point");
    await p.mod.uploadRun();
    assert.deepEqual((await rowsOf("contrib_card_summaries", p.user.id, "card_label, char_id")).map((r) => [r.char_id, r.card_label]), labels.slice(12).map((l) => ["jin", l]));
    assert.deepEqual(p.mod.communitySharingState.troubles(Date.now() + 120_000), [], "nothing held");
    assert.equal(p.mod.readList(p.mod.K.cardSummariesDeleted).length, 0, "graves deleted on the service leave the local list");
  });
});

describe("drills", () => {
  test("a drill whose character cannot be mapped is neither sent nor deleted; one for no character is sent as such", async () => {
    const p = await sharingPage("drills@test");
    p.mod.writeJson(p.mod.K.characters, [JIN, { id: "char-gone", gameId: "tekken8", name: "不明", nameEn: "Nobody Known" }]);
    await svc.query("INSERT INTO contrib_practice_items (user_id, item_id, name, char_id) VALUES ($1, 'd-unknown', '前に送った版', 'jin')", [p.user.id]);
    p.mod.writeJson(p.mod.K.practice, [
      { id: "d-jin", name: "仁の確反", charId: JIN.id, createdAt: new Date().toISOString() },
      { id: "d-any", name: "投げ抜け", createdAt: new Date().toISOString() },
      { id: "d-unknown", name: "誰かの対策", charId: "char-gone", createdAt: new Date().toISOString() },
      { id: "d-vs-unknown", name: "対策", charId: JIN.id, yourCharId: "char-gone", createdAt: new Date().toISOString() },
    ]);
    await p.mod.uploadRun();
    assert.deepEqual(await rowsOf("contrib_practice_items", p.user.id, "item_id, name, char_id, your_char_id"), [
      { item_id: "d-any", name: "投げ抜け", char_id: null, your_char_id: null },
      { item_id: "d-jin", name: "仁の確反", char_id: "jin", your_char_id: null },
      { item_id: "d-unknown", name: "前に送った版", char_id: "jin", your_char_id: null },
    ]);
  });
});

describe("the note cap", () => {
  test("notes the service does not keep raise the cap signal with the number dropped, per kind; a full batch raises nothing", async () => {
    const p = await sharingPage("cap@test");
    // The service keeps at most 2 move notes a user: further inserts are skipped, not refused.
    await svc.query(`CREATE OR REPLACE FUNCTION public.test_note_cap() RETURNS trigger LANGUAGE plpgsql AS $$
      BEGIN
        IF NOT EXISTS (SELECT 1 FROM public.contrib_move_notes WHERE user_id = NEW.user_id AND note_id = NEW.note_id)
           AND (SELECT count(*) FROM public.contrib_move_notes WHERE user_id = NEW.user_id) >= 2 THEN RETURN NULL; END IF;
        RETURN NEW;
      END $$`);
    await svc.query("CREATE TRIGGER test_note_cap BEFORE INSERT ON public.contrib_move_notes FOR EACH ROW EXECUTE FUNCTION public.test_note_cap()");
    try {
      const raised = [];
      p.mod.onNoteCapReached((kind, dropped) => raised.push([kind, dropped]));
      const notes = (n) => Object.fromEntries([["Jin-1,2", Array.from({ length: n }, (_, i) => ({ id: `mn-${i}`, text: `ノート${i}`, createdAt: new Date().toISOString() }))]]);
      p.mod.writeJson(p.mod.K.moveNotes, notes(2));
      await p.mod.uploadRun();
      assert.deepEqual(raised, []);
      p.mod.writeJson(p.mod.K.moveNotes, notes(5));
      await p.mod.uploadRun();
      assert.deepEqual(raised, [["move", 3]]);
      assert.equal((await rowsOf("contrib_move_notes", p.user.id, "note_id")).length, 2);
    } finally {
      await svc.query("DROP TRIGGER test_note_cap ON public.contrib_move_notes");
    }
  });
});

describe("the display name", () => {
  const nameOnService = async (uid) => (await svc.query("SELECT display_name FROM community_prefs WHERE user_id = $1", [uid])).rows[0]?.display_name ?? null;

  test("a rename made after the service's last change survives the next start and is uploaded", async () => {
    const p = await sharingPage("rename@test");
    await p.mod.setDisplayName("古い名前");
    // renamed on this device later, while the hand-over could not reach the service
    p.clock.now = Date.now() + 60_000;
    p.mod.patchSettings({ displayName: "新しい名前" });
    // the next start: a new page life over the same storage
    p.mod.resetContributionForTests();
    await p.mod.onSignInChange();
    assert.equal(p.mod.readSettings().displayName, "新しい名前");
    assert.equal(await nameOnService(p.user.id), "新しい名前");
  });

  test("a name changed on the service after this device's settings is adopted; an empty local name never clears it", async () => {
    const p = await sharingPage("adopt@test");
    p.clock.now = Date.now() - 3600_000;
    p.mod.patchSettings({ displayName: "端末の名前" });
    await p.mod.setDisplayName("別の端末の名前");
    await p.mod.onSignInChange();
    assert.equal(p.mod.readSettings().displayName, "別の端末の名前");
    // a fresh device: no name yet, settings stamped after the service's change
    p.storage.removeItem("toravel.settings.v1");
    p.clock.now = Date.now() + 3600_000;
    p.mod.patchSettings({ lang: "ja" });
    p.mod.resetContributionForTests();
    await p.mod.onSignInChange();
    assert.equal(p.mod.readSettings().displayName, "別の端末の名前");
    assert.equal(await nameOnService(p.user.id), "別の端末の名前");
  });
});

describe("the sync state", () => {
  test("nothing is sent while rows may not be written; the state turning writable starts an upload", async () => {
    const p = await sharingPage("writable@test");
    let writable = false;
    const listeners = new Set();
    p.mod.configureCommunity({ writeAllowed: () => writable, onSyncStateChange: (cb) => (listeners.add(cb), () => listeners.delete(cb)) });
    p.mod.writeJson(p.mod.K.moveSteps, { "Jin-1,2": { l: "easy", r: "hard" } });
    // the sign-in pass runs (and sends nothing) before the uploader starts watching
    await p.mod.onSignInChange();
    p.mod.startCommunitySharing();
    try {
      await p.mod.uploadRun();
      assert.deepEqual(await rowsOf("contrib_move_steps", p.user.id, "wavu_id"), []);
      writable = true;
      for (const cb of listeners) cb();
      await until(async () => (await rowsOf("contrib_move_steps", p.user.id, "wavu_id")).length === 1);
      assert.deepEqual(await rowsOf("contrib_move_steps", p.user.id, "wavu_id, dir_l, dir_r"), [{ wavu_id: "Jin-1,2", dir_l: "easy", dir_r: "hard" }]);
    } finally {
      p.mod.resetContributionForTests();
    }
  });
});

describe("agreeing to sharing", () => {
  test("a page already running sends nothing before the agreement and shares at once when the sharing is started again after it", async () => {
    const p = await sharingPage("agree@test");
    let consent = false;
    p.mod.configureCommunity({ consent: () => consent });
    p.mod.writeJson(p.mod.K.moveSteps, { "Jin-1,2": { l: "ok" } });
    // the sign-in pass of the running page, finished before the user agrees
    await p.mod.onSignInChange();
    p.mod.startCommunitySharing();
    try {
      await p.mod.uploadRun();
      assert.deepEqual(await rowsOf("contrib_move_steps", p.user.id, "wavu_id"), []);
      consent = true;
      p.mod.startCommunitySharing();
      await until(async () => (await rowsOf("contrib_move_steps", p.user.id, "wavu_id")).length === 1);
      assert.deepEqual(await rowsOf("contrib_move_steps", p.user.id, "wavu_id, dir_l"), [{ wavu_id: "Jin-1,2", dir_l: "ok" }]);
    } finally {
      p.mod.resetContributionForTests();
    }
  });
});

describe("erasing contributions", () => {
  test("clearAllContrib removes the signed-in user's rows of every cleared table and leaves other users' rows", async () => {
    const a = await sharingPage("erase-a@test");
    const b = await sharingPage("erase-b@test");
    for (const u of [a, b]) {
      await svc.query("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, 'n', 'Jin-1,2', 'jin', 't')", [u.user.id]);
      await svc.query("INSERT INTO contrib_card_summary_items (user_id, item_id, char_id, card_label, text) VALUES ($1, 'i', 'jin', '立ち回り', 't')", [u.user.id]);
      await svc.query("INSERT INTO contrib_move_steps (user_id, wavu_id, dir_l) VALUES ($1, 'Jin-1,2', 'easy')", [u.user.id]);
    }
    await a.mod.clearAllContrib();
    for (const table of ["contrib_move_notes", "contrib_card_summary_items", "contrib_move_steps"]) {
      assert.equal((await rowsOf(table, a.user.id, "user_id")).length, 0, table);
      assert.equal((await rowsOf(table, b.user.id, "user_id")).length, 1, table);
    }
  });
});
