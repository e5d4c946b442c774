// Whose TEKKEN id it is, with two users and an anonymous sign-in on the real schema: one owner per
// id whatever its case, nothing registered or published from an anonymous sign-in, the service's
// published_at and updated_at, pages served for an id only from its owner, and the operator's move
// of an id to its rightful owner.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import pg from "pg";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";
import { importsPage } from "./importsModule.mjs";
import { startReplayApi } from "./replayApi.mjs";
import { startWebApi } from "./webApi.mjs";
import { runCopier } from "../../service/copier/wavuCopier.mjs";

const NOW = Math.floor(Date.now() / 1000);
const FAR = "2000-01-01T00:00:00.000Z";
let svc;
let web;
let replays;
let copierDb;
before(async () => {
  svc = await startService();
  web = await startWebApi(svc);
  replays = await startReplayApi();
  await svc.query("CREATE ROLE copier_login LOGIN IN ROLE wavu_copier");
  copierDb = new pg.Client({ ...svc.connection, user: "copier_login" });
  await copierDb.connect();
});
after(async () => {
  await copierDb?.end();
  await replays?.close();
  await web?.close();
  await svc?.stop();
});

const getJson = async (path) => {
  const r = await fetch(web.url + path);
  return { status: r.status, body: await r.json() };
};
let seq = 0;
const battle = (at, id, oppId) => ({
  battle_at: at, battle_id: (0x5000 + ++seq).toString(16).toUpperCase().padStart(32, "0"), battle_type: 2, winner: 1,
  p1_polaris_id: id, p1_name: "Owner", p1_chara_id: 6, p1_rounds: 3, p2_polaris_id: oppId, p2_name: "Opp", p2_chara_id: 8, p2_rounds: 1,
});
const matchesOf = async (userId) => (await svc.query("SELECT upper(my_id) AS id FROM public.wavu_matches WHERE user_id = $1 ORDER BY battle_at", [userId])).rows.map((r) => r.id);

describe("one owner per TEKKEN id", () => {
  test("a second user cannot take an id in any case, and the pages' registration answers taken", async () => {
    const owner = await importsPage(svc, "claim-owner@test");
    const other = await importsPage(svc, "claim-other@test");
    assert.equal(await owner.mod.registerTekkenId("VICT-1111-ABCD"), true);
    for (const id of ["VICT1111ABCD", "vict1111abcd", "Vict-1111-Abcd"]) assert.equal(await other.mod.registerTekkenId(id), "taken", id);
    const direct = await other.client.from("wavu_players").upsert({ user_id: other.user.id, tekken_id: "vict1111abcd" }, { onConflict: "user_id" });
    assert.equal(direct.error?.code, "23505");
    const { rows } = await svc.query("SELECT user_id FROM public.wavu_players WHERE upper(tekken_id) = 'VICT1111ABCD'");
    assert.deepEqual(rows, [{ user_id: owner.user.id }]);
    // The owner changes to another id: the old one is free for the next claimant.
    assert.equal(await owner.mod.registerTekkenId("VICT2222ABCD"), true);
    assert.equal(await other.mod.registerTekkenId("VICT1111ABCD"), true);
  });

  test("an anonymous sign-in can neither register an id nor publish a page", async () => {
    const guest = await svc.users.create({ anonymous: true });
    const { access_token: token } = await svc.users.signIn(guest.id);
    const reg = await raw(svc, "POST", "/rest/v1/wavu_players", { token, body: { user_id: guest.id, tekken_id: "GUST1111GUST" } });
    assert.equal(reg.status, 403, reg.text);
    const pub = await raw(svc, "POST", "/rest/v1/public_pages", { token, body: { user_id: guest.id, is_public: true, name: "Guest" } });
    assert.equal(pub.status, 403, pub.text);
    const privateRow = await raw(svc, "POST", "/rest/v1/public_pages", { token, body: { user_id: guest.id, is_public: false } });
    assert.equal(privateRow.status, 201, "a private draft is no publication");
    const flip = await raw(svc, "PATCH", `/rest/v1/public_pages?user_id=eq.${guest.id}`, { token, body: { is_public: true } });
    assert.equal(flip.status, 403, flip.text);
    assert.equal((await svc.query("SELECT count(*)::int AS n FROM public.wavu_players WHERE user_id = $1", [guest.id])).rows[0].n, 0);
  });

  test("published_at is the service's, and an id serves only its owner's page, also after the owner unpublishes", async () => {
    const victim = await signedInPage(svc, "page-victim@test");
    const impostor = await signedInPage(svc, "page-impostor@test");
    await victim.client.from("wavu_players").upsert({ user_id: victim.user.id, tekken_id: "PAGE1111VICT" }, { onConflict: "user_id" });
    assert.notEqual((await impostor.client.from("wavu_players").upsert({ user_id: impostor.user.id, tekken_id: "page1111vict" }, { onConflict: "user_id" })).error, null);
    const t0 = Date.now();
    const saved = await victim.client.from("public_pages").upsert({ user_id: victim.user.id, is_public: true, name: "Victim", published_at: FAR }, { onConflict: "user_id" }).select("published_at").single();
    assert.ok(Date.parse(saved.data.published_at) >= t0 - 5000, saved.data.published_at);
    const forged = await impostor.client.from("public_pages").upsert({ user_id: impostor.user.id, is_public: true, name: "Impostor", published_at: FAR }, { onConflict: "user_id" }).select("published_at").single();
    assert.ok(Date.parse(forged.data.published_at) >= t0 - 5000, "a forged first place is ignored");
    const later = await victim.client.from("public_pages").update({ published_at: FAR, bio: "b" }).eq("user_id", victim.user.id).select("published_at").single();
    assert.equal(later.data.published_at, saved.data.published_at, "kept from the first publication");

    const page = await getJson("/api/public-page?id=page1111vict");
    assert.equal(page.status, 200);
    assert.equal(page.body.name, "Victim");
    const index = await getJson("/api/public-page-index");
    assert.deepEqual(index.body.filter((e) => e.name === "Victim" || e.name === "Impostor"), [{ id: "PAGE1111VICT", name: "Victim" }]);
    await victim.client.from("public_pages").update({ is_public: false }).eq("user_id", victim.user.id);
    assert.equal((await getJson("/api/public-page?id=PAGE1111VICT")).status, 404, "no other page stands in for the owner's");
  });

  test("the operator moves an id to its rightful owner: the holder's claim and copied results go, the owner gets the kept battles", async () => {
    const thief = await signedInPage(svc, "move-thief@test");
    const rightful = await signedInPage(svc, "move-owner@test");
    await thief.client.from("wavu_players").upsert({ user_id: thief.user.id, tekken_id: "MOVE1111MOVE" }, { onConflict: "user_id" });
    replays.setBattles([battle(NOW - 300, "MOVE1111MOVE", "OPPO1111OPPO")]);
    await runCopier({ db: copierDb, apiUrl: replays.url, now: NOW, lookback: 700 });
    assert.deepEqual(await matchesOf(thief.user.id), ["MOVE1111MOVE"]);

    const { rows } = await svc.query("SELECT toravel_admin.move_tekken_id('move1111move', $1) AS held_by", [rightful.user.id]);
    assert.equal(rows[0].held_by, thief.user.id);
    assert.deepEqual(await matchesOf(thief.user.id), []);
    assert.deepEqual((await thief.client.from("wavu_players").select("tekken_id")).data, []);
    assert.deepEqual((await rightful.client.from("wavu_players").select("tekken_id")).data, [{ tekken_id: "MOVE1111MOVE" }]);
    await runCopier({ db: copierDb, apiUrl: replays.url, now: NOW + 60 });
    assert.deepEqual(await matchesOf(rightful.user.id), ["MOVE1111MOVE"]);
    await assert.rejects(svc.query("SELECT toravel_admin.move_tekken_id('MOVE1111MOVE', $1)", [(await svc.users.create({ anonymous: true })).id]), /anonymous/);
    const asUser = await raw(svc, "POST", "/rest/v1/rpc/move_tekken_id", { token: thief.token, body: { p_id: "MOVE1111MOVE", p_to: thief.user.id } });
    assert.equal(asUser.status, 404, "no page role reaches it");
  });
});

describe("the registration's time is the service's", () => {
  test("a forged updated_at is not stored, and an id change copies the new id's kept battles", async () => {
    const p = await signedInPage(svc, "stamp@test");
    replays.setBattles([battle(NOW + 100, "STMP1111AAAA", "OPPO2222OPPO"), battle(NOW + 200, "STMP2222BBBB", "OPPO3333OPPO")]);
    const t0 = Date.now();
    const first = await p.client.from("wavu_players").upsert({ user_id: p.user.id, tekken_id: "STMP1111AAAA", updated_at: "2999-01-01T00:00:00Z" }, { onConflict: "user_id" }).select("updated_at").single();
    assert.ok(Date.parse(first.data.updated_at) <= Date.now() + 5000 && Date.parse(first.data.updated_at) >= t0 - 5000, first.data.updated_at);
    await runCopier({ db: copierDb, apiUrl: replays.url, now: NOW + 300 });
    assert.deepEqual(await matchesOf(p.user.id), ["STMP1111AAAA"]);
    // Changed to an id whose battle is already kept: the next run copies it.
    const changed = await p.client.from("wavu_players").update({ tekken_id: "STMP2222BBBB", updated_at: FAR }).eq("user_id", p.user.id).select("updated_at").single();
    assert.ok(Date.parse(changed.data.updated_at) >= t0 - 5000, changed.data.updated_at);
    await runCopier({ db: copierDb, apiUrl: replays.url, now: NOW + 360 });
    assert.deepEqual(await matchesOf(p.user.id), ["STMP1111AAAA", "STMP2222BBBB"]);
  });
});
