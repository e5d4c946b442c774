// TEKKEN 8 online results on the real database: the copier against a loopback replay API of ours,
// the owner rule on wavu_players / wavu_matches through the client and raw HTTP, and the id guess
// function through the gateway's function route and the real client.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import pg from "pg";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";
import { jsonWithBigInts, startReplayApi } from "./replayApi.mjs";
import { parseExactJson } from "../../service/copier/exactJson.mjs";
import { fetchWindow, readBattle, runCopier } from "../../service/copier/wavuCopier.mjs";

const COLUMNS = "battle_at, my_id, my_char, my_power, my_rank, my_rounds, opp_id, opp_name, opp_char, opp_power, opp_rank, opp_rounds, result, created_at";
const NOW = Math.floor(Date.now() / 1000);
const A_ID = "AAAA1111BBBB";
const B_ID = "CCCC2222DDDD";
const C_ID = "YYYY3333ZZZZ";
// Above 2^53: a double would round these.
const BIG_1 = 76561198000000001n;
const BIG_MAX = 18446744073709551615n;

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

let seq = 0;
function battle(at, p1, p2, winner, extra = {}) {
  seq++;
  const side = (p, s) => ({
    [`${p}_polaris_id`]: s.id,
    [`${p}_name`]: s.name,
    [`${p}_chara_id`]: s.char,
    [`${p}_power`]: s.power ?? 100000,
    [`${p}_rank`]: s.rank ?? 20,
    [`${p}_rounds`]: s.rounds,
    [`${p}_rating_before`]: null,
    [`${p}_rating_change`]: null,
    [`${p}_user_id`]: s.userId ?? 1000n + BigInt(seq),
  });
  return { battle_at: at, battle_id: seq.toString(16).toUpperCase().padStart(32, "0"), battle_type: 2, game_version: 10801, stage_id: 9999, winner, ...side("p1", p1), ...side("p2", p2), ...extra };
}

async function register(page, id) {
  const { error } = await page.client.from("wavu_players").upsert({ user_id: page.user.id, tekken_id: id }, { onConflict: "user_id" });
  assert.equal(error, null);
}

describe("the copier", () => {
  let a;
  let b;
  let c;
  const A = (over = {}) => ({ id: A_ID, name: "Alpha", char: 6, ...over });
  before(async () => {
    a = await signedInPage(svc, "copy-a@test");
    b = await signedInPage(svc, "copy-b@test");
    c = await signedInPage(svc, "copy-c@test");
    await register(a, A_ID);
    await register(b, B_ID);
    api.setBattles([
      battle(NOW - 2000, A({ rounds: 3, userId: BIG_1 }), { id: "XXXX0000XXXX", name: "Xeno 漢字", char: 8, rounds: 1, userId: BIG_MAX }, 1),
      battle(NOW - 1500, { id: C_ID, name: "Yoke", char: 0, rounds: 3 }, A({ rounds: 2 }), 1, { new_field: { nested: [1, 2] } }),
      battle(NOW - 1400, A({ rounds: 3 }), { id: "ZZZZ0000ZZZZ", name: "Zed", char: 37, rounds: 0 }, 1),
      battle(NOW - 1300, A({ rounds: 3 }), { id: "WWWW0000WWWW", name: undefined, char: 8, rounds: 0 }, 1),
      battle(NOW - 900, { id: B_ID, name: "Bravo", char: 41, rounds: 3, power: 250000, rank: 25 }, A({ rounds: 3, power: 123456, rank: 21 }), 2),
    ]);
  });

  test("copies a registered player's results from their side, with exact account numbers, and skips what it cannot map", async () => {
    const out = await runCopier({ db: copierDb, apiUrl: api.url, now: NOW, lookback: 2400 });
    assert.equal(out.windows, 4);
    assert.equal(out.skipped, 2, "the unknown character and the missing name");
    assert.equal(out.stored, 4, "three rows for A, one for B");
    assert.ok(api.requests.every((r) => /gzip/.test(r.acceptEncoding ?? "")), "compressed answers are asked for");
    assert.deepEqual(api.requests.map((r) => Number(r.before)), [NOW - 1700, NOW - 1000, NOW - 300, NOW]);

    const { data, error } = await a.client.from("wavu_matches").select(COLUMNS).order("created_at", { ascending: true });
    assert.equal(error, null);
    assert.deepEqual(
      data.map((r) => ({ ...r, battle_at: Date.parse(r.battle_at) / 1000, created_at: typeof r.created_at })),
      [
        { battle_at: NOW - 2000, my_id: A_ID, my_char: 6, my_power: 100000, my_rank: 20, my_rounds: 3, opp_id: "XXXX0000XXXX", opp_name: "Xeno 漢字", opp_char: 8, opp_power: 100000, opp_rank: 20, opp_rounds: 1, result: 1, created_at: "string" },
        { battle_at: NOW - 1500, my_id: A_ID, my_char: 6, my_power: 100000, my_rank: 20, my_rounds: 2, opp_id: C_ID, opp_name: "Yoke", opp_char: 0, opp_power: 100000, opp_rank: 20, opp_rounds: 3, result: -1, created_at: "string" },
        { battle_at: NOW - 900, my_id: A_ID, my_char: 6, my_power: 123456, my_rank: 21, my_rounds: 3, opp_id: B_ID, opp_name: "Bravo", opp_char: 41, opp_power: 250000, opp_rank: 25, opp_rounds: 3, result: 1, created_at: "string" },
      ],
    );
    const times = data.map((r) => r.created_at);
    assert.equal(new Set(times).size, times.length, "every row has its own cursor time");

    const ids = await svc.query("SELECT my_user_id::text AS mine, opp_user_id::text AS theirs FROM public.wavu_matches WHERE my_id = $1 ORDER BY battle_at LIMIT 1", [A_ID]);
    assert.deepEqual(ids.rows[0], { mine: BIG_1.toString(), theirs: BIG_MAX.toString() });
    const bRows = await b.client.from("wavu_matches").select(COLUMNS);
    assert.deepEqual(bRows.data.map((r) => [r.my_id, r.opp_id, r.result, r.my_char]), [[B_ID, A_ID, -1, 41]]);
  });

  test("overlapping windows and repeated runs add nothing twice; a later battle and a late registration are copied", async () => {
    const count = async () => Number((await svc.query("SELECT count(*) AS n FROM public.wavu_matches")).rows[0].n);
    const before = await count();
    const again = await runCopier({ db: copierDb, apiUrl: api.url, now: NOW, lookback: 2400 });
    assert.equal(again.stored, 0);
    // From scratch over the same windows, shifted by half a window.
    await svc.query("DELETE FROM toravel_admin.wavu_copier_state");
    const shifted = await runCopier({ db: copierDb, apiUrl: api.url, now: NOW + 350, lookback: 2750 });
    assert.equal(shifted.stored, 0);
    assert.equal(await count(), before);

    const { data: last } = await a.client.from("wavu_matches").select("created_at").order("created_at", { ascending: false }).limit(1);
    await register(c, C_ID);
    api.setBattles([...[], battle(NOW + 400, A({ rounds: 3 }), { id: "QQQQ0000QQQQ", name: "Quill", char: 47, rounds: 1 }, 1)]);
    const later = await runCopier({ db: copierDb, apiUrl: api.url, now: NOW + 600 });
    assert.equal(later.stored, 2, "C's earlier battle and A's new one");
    const { data: newer } = await a.client.from("wavu_matches").select(COLUMNS).gt("created_at", last[0].created_at);
    assert.deepEqual(newer.map((r) => r.opp_id), ["QQQQ0000QQQQ"]);
    const { data: cRows } = await c.client.from("wavu_matches").select(COLUMNS);
    assert.deepEqual(cRows.map((r) => [r.my_id, r.opp_id, r.result]), [[C_ID, A_ID, 1]]);
  });

  test("nobody reads or writes another user's rows, and the pages cannot write results", async () => {
    const viaClient = await b.client.from("wavu_matches").select(COLUMNS).eq("my_id", A_ID);
    assert.deepEqual(viaClient.data, []);
    const players = await b.client.from("wavu_players").select("user_id, tekken_id");
    assert.deepEqual(players.data, [{ user_id: b.user.id, tekken_id: B_ID }]);

    const rawOther = await raw(svc, "GET", `/rest/v1/wavu_matches?select=*&user_id=eq.${a.user.id}`, { token: b.token });
    assert.equal(rawOther.status, 200);
    assert.deepEqual(rawOther.body, []);
    const rawAnon = await raw(svc, "GET", "/rest/v1/wavu_matches?select=*");
    assert.notEqual(rawAnon.status, 200);
    const rawReplays = await raw(svc, "GET", "/rest/v1/wavu_replays?select=*", { token: a.token });
    assert.equal(rawReplays.status, 404, "the copied battles are not a table of the pages");

    const forged = await b.client.from("wavu_players").upsert({ user_id: a.user.id, tekken_id: B_ID }, { onConflict: "user_id" });
    assert.notEqual(forged.error, null);
    const write = await a.client.from("wavu_matches").insert({ user_id: a.user.id, battle_id: "F".repeat(32), battle_at: new Date().toISOString(), my_id: A_ID, my_char: 6, my_rounds: 3, opp_id: B_ID, opp_name: "x", opp_char: 6, opp_rounds: 0, result: 1 });
    assert.notEqual(write.error, null);
    const badId = await a.client.from("wavu_players").upsert({ user_id: a.user.id, tekken_id: "1234-5678" }, { onConflict: "user_id" });
    assert.notEqual(badId.error, null);
  });

  test("a run that cannot read the API moves no cursor and writes nothing", async () => {
    const state = async () => (await svc.query("SELECT covered_until FROM toravel_admin.wavu_copier_state")).rows[0]?.covered_until;
    const was = await state();
    await assert.rejects(runCopier({ db: copierDb, apiUrl: api.url, now: NOW + 5000, fetch: async () => { throw new Error("down"); } }), /down/);
    assert.equal(await state(), was);
    await assert.rejects(runCopier({ db: copierDb, apiUrl: "", now: NOW + 5000 }), /WAVU_API_URL/);
    await assert.rejects(runCopier({ db: copierDb, apiUrl: "file:///etc/", now: NOW + 5000 }), /http or https/);
  });
});

describe("reading one battle object", () => {
  test("keeps account numbers exact and refuses battles it cannot map", () => {
    const text = '[{"battle_at":1700000000,"battle_id":"0123456789abcdef0123456789ABCDEF","battle_type":2,"winner":2,"p1_polaris_id":"aaaa1111bbbb","p1_name":"a","p1_chara_id":6,"p1_rounds":1,"p1_user_id":18446744073709551615,"p2_polaris_id":"CCCC2222DDDD","p2_name":"b","p2_chara_id":8,"p2_rounds":3,"p2_user_id":9007199254740993}]';
    const b = readBattle(parseExactJson(text)[0]);
    assert.equal(b.p1.user_id, "18446744073709551615");
    assert.equal(b.p2.user_id, "9007199254740993");
    assert.equal(b.p1.polaris_id, "AAAA1111BBBB");
    assert.equal(b.battle_id, "0123456789ABCDEF0123456789ABCDEF");
    const base = parseExactJson(text)[0];
    const cases = [
      ["character without an entry", { p2_chara_id: 25 }],
      ["missing name", { p1_name: undefined }],
      ["short battle id", { battle_id: "ABC" }],
      ["TEKKEN id with dashes", { p1_polaris_id: "AAAA-1111-BB" }],
      ["battle time as text", { battle_at: "1700000000" }],
      ["rounds as a fraction", { p1_rounds: 1.5 }],
    ];
    for (const [name, over] of cases) assert.equal(readBattle({ ...base, ...over }), null, name);
    assert.equal(readBattle({ ...base, p1_user_id: "18446744073709551616" }).p1.user_id, null, "above 64 bits is no account number");
  });
});

describe("wavu-whoami", () => {
  let me;
  const L = NOW - 3600;
  const P = (id, name, char) => ({ id, name, char, rounds: 3 });
  async function seed(list) {
    await svc.query("DELETE FROM toravel_admin.wavu_replays");
    for (const b of list) {
      const r = readBattle(parseExactJson(JSON.stringify(b, (_k, v) => (typeof v === "bigint" ? Number(v % 1000n) : v))));
      assert.ok(r, "seed battles are valid");
      await svc.query(
        `INSERT INTO toravel_admin.wavu_replays (battle_id, battle_at, battle_type, winner, p1_polaris_id, p1_name, p1_chara_id, p1_rounds, p2_polaris_id, p2_name, p2_chara_id, p2_rounds)
         VALUES ($1, to_timestamp($2), 2, $3, $4, $5, $6, 3, $7, $8, $9, 1)`,
        [r.battle_id, r.battle_at, r.winner, r.p1.polaris_id, r.p1.name, r.p1.chara_id, r.p2.polaris_id, r.p2.name, r.p2.chara_id],
      );
    }
  }
  const invoke = (page, body) => page.client.functions.invoke("wavu-whoami", { body });
  before(async () => {
    me = await signedInPage(svc, "whoami@test");
  });

  const logs = [
    { at: L, my: 6, opp: 8, res: 1 },
    { at: L + 400, my: 6, opp: 0, res: -1 },
  ];
  const cases = [
    {
      name: "one player explains both logs",
      battles: [battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO1111OPPO", "Foe", 8), 1), battle(L + 450, P("PAUL2222PAUL", "Pa", 0), P("MEME1111MEME", "Me", 6), 1)],
      logs,
      want: [{ id: "MEME1111MEME", matched: 2, byName: false }],
    },
    {
      name: "two players explain both logs equally (a tie)",
      battles: [
        battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO1111OPPO", "Foe", 8), 1),
        battle(L + 450, P("PAUL2222PAUL", "Pa", 0), P("MEME1111MEME", "Me", 6), 1),
        battle(L - 100, P("TWIN1111TWIN", "Twin", 6), P("OPPO3333OPPO", "Foe3", 8), 1),
        battle(L + 380, P("TWIN1111TWIN", "Twin", 6), P("PAUL4444PAUL", "Pb", 0), 2),
      ],
      logs,
      want: [
        { id: "MEME1111MEME", matched: 2, byName: false },
        { id: "TWIN1111TWIN", matched: 2, byName: false },
      ],
    },
    {
      name: "a different result or a battle beyond ten minutes explains nothing",
      battles: [battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO1111OPPO", "Foe", 8), 2), battle(L + 400 + 601, P("MEME1111MEME", "Me", 6), P("PAUL2222PAUL", "Pa", 0), 2)],
      logs,
      want: [],
    },
    {
      name: "a log without a result takes either result",
      battles: [battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO1111OPPO", "Foe", 8), 2)],
      logs: [{ at: L, my: 6, opp: 8 }],
      want: [{ id: "MEME1111MEME", matched: 1, byName: false }],
    },
    {
      name: "the user's own name read finds a player on the log's characters (folded: width, case, spaces)",
      battles: [battle(L + 30, P("NAME1111NAME", "My Name", 6), P("OPPO1111OPPO", "Foe", 8), 2), battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO2222OPPO", "Foe", 8), 1)],
      logs: [{ at: L, my: 6, opp: 8, res: 1, names: ["ｍｙｎａｍｅ"] }],
      want: [
        { id: "MEME1111MEME", matched: 1, byName: false },
        { id: "NAME1111NAME", matched: 0, byName: true },
      ],
    },
    {
      name: "a name read finds nobody in a battle on other characters: another player's id is no answer",
      battles: [battle(L + 30, P("NAME1111NAME", "My Name", 1), P("OPPO1111OPPO", "Foe", 2), 1), battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO2222OPPO", "Foe", 8), 1)],
      logs: [{ at: L, my: 6, opp: 8, res: 1, names: ["ｍｙｎａｍｅ"] }],
      want: [{ id: "MEME1111MEME", matched: 1, byName: false }],
    },
    {
      name: "names and times alone find nobody: a log whose characters fit no battle answers no one",
      battles: [battle(L + 30, P("VICT1111VICT", "Victim", 1), P("OPPO1111OPPO", "Foe", 2), 1), battle(L + 90, P("OTHR1111OTHR", "Other", 3), P("VICT1111VICT", "Victim", 4), 2)],
      logs: [{ at: L, my: 6, opp: 8, names: ["victim"], oppNames: ["foe", "other"] }, { at: L + 60, my: 6, opp: 8, names: ["other"] }],
      want: [],
    },
    {
      name: "an opponent read narrows a log to the battles against that name",
      battles: [battle(L + 60, P("MEME1111MEME", "Me", 6), P("OPPO1111OPPO", "Rival", 8), 1), battle(L + 90, P("TWIN1111TWIN", "Twin", 6), P("OPPO3333OPPO", "Other", 8), 1)],
      logs: [{ at: L, my: 6, opp: 8, res: 1, oppNames: ["rival"] }],
      want: [{ id: "MEME1111MEME", matched: 1, byName: false }],
    },
  ];
  for (const c of cases) {
    test(`candidates: ${c.name}`, async () => {
      await seed(c.battles);
      const { data, error } = await invoke(me, { logs: c.logs });
      assert.equal(error, null);
      assert.deepEqual(data.candidates.map((x) => ({ id: x.id, matched: x.matched, byName: x.byName })), c.want);
    });
  }

  test("answers each match with its log index, time, characters from the candidate's side, opponent and result", async () => {
    await seed(cases[0].battles);
    const { data } = await invoke(me, { logs });
    assert.deepEqual(data.candidates[0], {
      id: "MEME1111MEME",
      name: "Me",
      matched: 2,
      byName: false,
      matches: [
        { i: 0, at: L + 60, my: 6, opp: 8, oppName: "Foe", result: 1 },
        { i: 1, at: L + 450, my: 6, opp: 0, oppName: "Pa", result: -1 },
      ],
    });
  });

  test("refuses anonymous callers and requests it does not understand", async () => {
    const anon = await raw(svc, "POST", "/functions/v1/wavu-whoami", { body: { logs } });
    assert.notEqual(anon.status, 200);
    const guest = await svc.users.create({ anonymous: true });
    const guestSession = await svc.users.signIn(guest.id);
    const asGuest = await raw(svc, "POST", "/functions/v1/wavu-whoami", { token: guestSession.access_token, body: { logs } });
    assert.equal(asGuest.status, 403, "an anonymous sign-in is no account");
    for (const body of [{}, { logs: "x" }, { logs: Array.from({ length: 11 }, () => logs[0]) }, { logs: [{ at: "1", my: 6, opp: 8 }] }, { logs: [{ ...logs[0], names: ["x".repeat(65)] }] }]) {
      const r = await raw(svc, "POST", "/functions/v1/wavu-whoami", { token: me.token, body });
      assert.equal(r.status, 400, JSON.stringify(body).slice(0, 60));
    }
    const unknown = await raw(svc, "POST", "/functions/v1/other", { token: me.token, body: {} });
    assert.equal(unknown.status, 404);
  });
});

describe("wavu-whoami under a heavy caller", () => {
  test("the service keeps 20 guesses a day per user, other users unaffected, and runs the guess without JIT", async () => {
    const heavy = await signedInPage(svc, "whoami-heavy@test");
    const other = await signedInPage(svc, "whoami-other@test");
    const body = { logs: [{ at: NOW - 3600, my: 6, opp: 8 }] };
    const call = (p) => raw(svc, "POST", "/functions/v1/wavu-whoami", { token: p.token, body });
    const answers = await Promise.all(Array.from({ length: 20 }, () => call(heavy)));
    assert.deepEqual([...new Set(answers.map((r) => r.status))], [200]);
    const over = await call(heavy);
    assert.equal(over.status, 400);
    assert.equal(over.body.code, "54000");
    assert.equal((await call(other)).status, 200);
    // A new UTC day starts a new count.
    await svc.query("UPDATE toravel_admin.wavu_whoami_calls SET day = day - 1 WHERE user_id = $1", [heavy.user.id]);
    assert.equal((await call(heavy)).status, 200);
    const { rows } = await svc.query("SELECT proconfig FROM pg_proc WHERE proname = 'wavu_whoami'");
    assert.ok(rows[0].proconfig.includes("jit=off"), String(rows[0].proconfig));
  });
});

describe("the copier against a hostile replay API", () => {
  const H_ID = "HOST1111HOST";
  let owner;
  let hostile;
  let answer = () => "[]";
  before(async () => {
    owner = await signedInPage(svc, "hostile-owner@test");
    await register(owner, H_ID);
    hostile = createServer((req, res) => answer(req, res));
    await new Promise((r) => hostile.listen(0, "127.0.0.1", r));
  });
  after(() => new Promise((r) => {
    hostile.closeAllConnections();
    hostile.close(() => r());
  }));
  const url = () => `http://127.0.0.1:${hostile.address().port}`;
  const mine = async () => (await svc.query("SELECT opp_name FROM public.wavu_matches WHERE user_id = $1 ORDER BY battle_at", [owner.user.id])).rows.map((r) => r.opp_name);
  const cursor = async () => Number((await svc.query("SELECT covered_until FROM toravel_admin.wavu_copier_state")).rows[0]?.covered_until ?? 0);
  const H = (over = {}) => ({ id: H_ID, name: "Host", char: 6, rounds: 3, ...over });

  test("battles the columns cannot hold are skipped and counted; the good ones of the same window are copied and the cursor moves", async () => {
    const T = NOW + 20_000;
    const list = [
      battle(T - 100, H(), { id: "NULL0000NULL", name: "nul\u0000name", char: 8, rounds: 1 }, 1),
      battle(T - 90, H({ power: 2 ** 31 }), { id: "BIGP0000BIGP", name: "power", char: 8, rounds: 1 }, 1),
      battle(T - 80, H({ rounds: -(2 ** 31) - 1 }), { id: "RNDS0000RNDS", name: "rounds", char: 8, rounds: 1 }, 1),
      battle(T - 70, H(), { id: "HUGE0000HUGE", name: "x".repeat(20 * 1024 * 1024), char: 8, rounds: 1 }, 1),
      battle(T - 60, H(), { id: "SURR0000SURR", name: "lone \ud800", char: 8, rounds: 1 }, 1),
      battle(T - 50, H(), { id: "STAG0000STAG", name: "stage", char: 8, rounds: 1 }, 1, { stage_id: 2 ** 40 }),
      battle(T - 40, H(), { id: "GOOD0000GOOD", name: "Good", char: 8, rounds: 1 }, 1),
      battle(T - 30, H(), { id: "LONG0000LONG", name: "n".repeat(64), char: 8, rounds: 1 }, 1),
    ];
    answer = (req, res) => {
      const before = Number(new URL(req.url, "http://x").searchParams.get("before"));
      res.writeHead(200, { "Content-Type": "application/json" }).end(jsonWithBigInts(list.filter((b) => b.battle_at > before - 700 && b.battle_at <= before)));
    };
    await svc.query("UPDATE toravel_admin.wavu_copier_state SET covered_until = $1", [T - 700]);
    const out = await runCopier({ db: copierDb, apiUrl: url(), now: T, overlap: 0 });
    assert.equal(out.skipped, 6, "NUL, power and rounds beyond int4, a 20 MB name, a lone surrogate, a stage beyond int4");
    assert.deepEqual(await mine(), ["Good", "n".repeat(64)]);
    assert.equal(await cursor(), T);
  });

  test("a battle the database refuses is left out alone, never its window", async () => {
    const T = NOW + 30_000;
    // A check the copier does not know of: the database refuses this one battle.
    await svc.query("ALTER TABLE toravel_admin.wavu_replays ADD CONSTRAINT test_refuse CHECK (p2_name <> 'Refused')");
    try {
      const list = [battle(T - 100, H(), { id: "REFU0000REFU", name: "Refused", char: 8, rounds: 1 }, 1), battle(T - 50, H(), { id: "KEPT0000KEPT", name: "Kept", char: 8, rounds: 1 }, 1)];
      answer = (_req, res) => res.writeHead(200, { "Content-Type": "application/json" }).end(jsonWithBigInts(list));
      await svc.query("UPDATE toravel_admin.wavu_copier_state SET covered_until = $1", [T - 700]);
      const out = await runCopier({ db: copierDb, apiUrl: url(), now: T, overlap: 0 });
      assert.equal(out.skipped, 1);
      assert.ok((await mine()).includes("Kept"));
      assert.ok(!(await mine()).includes("Refused"));
      assert.equal(await cursor(), T);
    } finally {
      await svc.query("ALTER TABLE toravel_admin.wavu_replays DROP CONSTRAINT test_refuse");
    }
  });

  test("a trickling answer fails its request at the total deadline, though bytes keep coming", async () => {
    let timer;
    answer = (_req, res) => {
      res.writeHead(200, { "Content-Type": "application/json" });
      res.write("[");
      timer = setInterval(() => res.write(" "), 5);
    };
    try {
      await assert.rejects(fetchWindow(url(), NOW, { deadlineMs: 200 }), /did not finish within 200 ms/);
    } finally {
      clearInterval(timer);
    }
  });

  test("two copiers never run at once: a run that finds the lock held does nothing", async () => {
    const second = new pg.Client({ ...svc.connection, user: "copier_login" });
    await second.connect();
    try {
      let release;
      const held = new Promise((r) => (release = r));
      let entered;
      const inside = new Promise((r) => (entered = r));
      const first = runCopier({ db: copierDb, apiUrl: url(), now: NOW + 40_000, fetch: async () => {
        entered();
        await held;
        return [];
      } });
      await inside;
      const was = await cursor();
      const busy = await runCopier({ db: second, apiUrl: url(), now: NOW + 40_000, fetch: async () => assert.fail("the second run must not read") });
      assert.equal(busy.busy, true);
      assert.equal(await cursor(), was);
      release();
      assert.equal((await first).busy, false);
      const after = await runCopier({ db: second, apiUrl: url(), now: NOW + 40_000, fetch: async () => [] });
      assert.equal(after.busy, false, "the lock is released at the end of a run");
    } finally {
      await second.end();
    }
  });
});
