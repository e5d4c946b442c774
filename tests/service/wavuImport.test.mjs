// The pages' online-results import against the real service: registration through the client, the
// copier filling wavu_matches from a loopback replay API, and import runs paging 1,000 rows a request.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import pg from "pg";
import { startService } from "./harness.mjs";
import { startReplayApi } from "./replayApi.mjs";
import { importsPage } from "./importsModule.mjs";
import { runCopier } from "../../service/copier/wavuCopier.mjs";

let svc;
let api;
let copierDb;
before(async () => {
  svc = await startService();
  api = await startReplayApi();
  await svc.query("CREATE ROLE copier_login LOGIN IN ROLE wavu_copier");
  copierDb = new pg.Client({ ...svc.connection, user: "copier_login" });
  await copierDb.connect();
});
after(async () => {
  await copierDb?.end();
  await api?.close();
  await svc?.stop();
});

const NOW = Math.floor(Date.now() / 1000);
const ME = "AAAA1111BBBB";
function battle(i, at) {
  return {
    battle_at: at, battle_id: (0x1000 + i).toString(16).toUpperCase().padStart(32, "0"), battle_type: 2, game_version: 10801, stage_id: 1, winner: i % 3 === 0 ? 2 : 1,
    p1_polaris_id: ME, p1_name: "Me", p1_chara_id: 6, p1_power: 100000 + i, p1_rank: 20, p1_rounds: 3, p1_user_id: 76561198000000001n,
    p2_polaris_id: `OPP${String(i).padStart(9, "0")}`, p2_name: `Opp ${i}`, p2_chara_id: 8, p2_power: 90000, p2_rank: 18, p2_rounds: 2, p2_user_id: 76561198000000002n,
  };
}
const matchRequests = (urls) => urls.filter((u) => u.method === "GET" && u.url.includes("/rest/v1/wavu_matches"));

test("registers the id, imports exactly 1,000 new rows in two requests, then only what is new", async () => {
  const p = await importsPage(svc, "import-a@test");
  const uid = p.user.id;
  assert.equal(p.mod.registeredTekkenId(uid), undefined, "unknown before the first read");
  assert.equal(await p.mod.fetchRegisteredTekkenId(), null);
  assert.equal(p.mod.registeredTekkenId(uid), null, "known to have none");
  assert.equal(await p.mod.runResultsImport(false), 0);

  assert.equal(await p.mod.registerTekkenId("7656119800000000", "Me"), false, "not 12 characters");
  assert.equal(await p.mod.registerTekkenId("AAAA-1111-BBBB", "Me"), true);
  assert.equal(p.mod.registeredTekkenId(uid), ME);
  assert.equal(p.mod.registeredName(uid, ME), "Me");

  api.setBattles(Array.from({ length: 1000 }, (_, i) => battle(i, NOW - 30_000 + i * 30)));
  const copied = await runCopier({ db: copierDb, apiUrl: api.url, now: NOW, lookback: 30_100 });
  assert.equal(copied.stored, 1000);

  p.urls.length = 0;
  assert.equal(await p.mod.runResultsImport(true), 1000);
  const reqs = matchRequests(p.urls);
  assert.equal(reqs.length, 2, "a full page asks once more");
  assert.match(reqs[1].url, /offset=1000/);
  const logs = p.mod.listMatchLogs();
  assert.equal(logs.length, 1000);
  assert.ok(logs.every((r) => r.source === "wavu" && r.oppTekkenId.startsWith("OPP") && r.wavuAt.length === 1));
  const cursor = JSON.parse(p.mod.storeReadText("toravel.wavu.cursor.v1"));
  assert.equal(cursor.uid, uid);

  // The next run does the one-time result backfill over the rows up to the cursor, then asks for new ones.
  p.urls.length = 0;
  assert.equal(await p.mod.runResultsImport(false), 0);
  assert.deepEqual(matchRequests(p.urls).map((u) => /created_at=lte\./.test(u.url)), [true, true, false]);
  p.urls.length = 0;
  assert.equal(await p.mod.runResultsImport(false), 0);
  const again = matchRequests(p.urls);
  assert.equal(again.length, 1);
  assert.ok(again[0].url.includes(`created_at=gt.${cursor.at}`), again[0].url);

  // A record deleted by the user stays deleted when a backfill or another device brings its row again.
  const victim = logs[10].id;
  p.mod.deleteMatchLog(victim);
  p.storage.removeItem("toravel.wavu.cursor.v1");
  p.storage.removeItem("toravel.wavu.resultsBackfill.v1");
  assert.equal(await p.mod.runResultsImport(false), 0);
  assert.equal(p.mod.listMatchLogs().length, 999);
  assert.ok(!p.mod.listMatchLogs().some((r) => r.id === victim));

  api.setBattles([battle(5000, NOW + 200)]);
  await runCopier({ db: copierDb, apiUrl: api.url, now: NOW + 300 });
  assert.equal(await p.mod.runResultsImport(false), 1);

  assert.equal(await p.mod.registerTekkenId(null), true);
  assert.equal(p.mod.registeredTekkenId(uid), null);
  const { data } = await p.client.from("wavu_players").select("tekken_id");
  assert.deepEqual(data, []);
});

test("a run whose signed-in user changes discards what it fetched; calls run one after another", async () => {
  const p = await importsPage(svc, "import-b@test");
  assert.equal(await p.mod.registerTekkenId("CCCC2222DDDD"), true);
  api.setBattles([{ ...battle(7000, NOW + 400), p1_polaris_id: "CCCC2222DDDD" }]);
  await runCopier({ db: copierDb, apiUrl: api.url, now: NOW + 600 });
  let calls = 0;
  p.mod.configureResultsImport({
    userId: async () => {
      calls++;
      return calls > 2 ? "someone-else" : p.user.id;
    },
  });
  const [first, second] = await Promise.all([p.mod.runResultsImport(true), p.mod.runResultsImport(false)]);
  assert.equal(first, null);
  assert.equal(second, null, "the second run starts after the first, as the other user");
  assert.equal(p.mod.listMatchLogs().length, 0);
  assert.equal(p.storage.getItem("toravel.wavu.cursor.v1"), null);
});
