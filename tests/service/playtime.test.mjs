// The playtime sync against the real database through the gateway and the real client: devices
// of one account converge, a running session is extended in place, other users' sessions stay
// out of reach, a failed batch is retried, and a pull is acknowledged only once it is stored.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";
import { playtimeDevice } from "./playtimeModule.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

const H = 3_600_000;
const T0 = Date.UTC(2026, 4, 1, 10);
const sess = (i, len = H) => ({ s: T0 + i * 2 * H, e: T0 + i * 2 * H + len });

async function remoteRows(userId, table = "play_sessions") {
  const { rows } = await svc.query(`SELECT (extract(epoch FROM started_at) * 1000)::bigint AS s, (extract(epoch FROM ended_at) * 1000)::bigint AS e FROM public.${table} WHERE user_id = $1 ORDER BY started_at`, [userId]);
  return rows.map((r) => ({ s: Number(r.s), e: Number(r.e) }));
}

describe("one account on two devices", () => {
  test("overlapping sessions uploaded from two devices converge to one set on both", async () => {
    const page = await signedInPage(svc, "pt-two@test");
    const a = await playtimeDevice(page);
    const b = await playtimeDevice(page);
    a.native.sessions = [sess(0), sess(1), sess(2)];
    b.native.sessions = [sess(2), sess(3, 2 * H)];
    await a.sync.pull();
    await a.sync.requestUpload("new");
    await b.sync.pull();
    await b.sync.requestUpload("new");
    // a reloads (as at start or sign-in) and sees b's session; b's later upload carried a's.
    await a.sync.requestUpload("boot");
    await b.sync.requestUpload("boot");
    const want = [sess(0), sess(1), sess(2), sess(3, 2 * H)];
    assert.deepEqual(await remoteRows(page.user.id), want);
    assert.deepEqual(a.local.list, want);
    assert.deepEqual(b.local.list, want);
    assert.deepEqual(a.native.sessions, [], "acknowledged on a");
    assert.deepEqual(a.native.acks, [sess(2).e]);
  });

  test("a running session is uploaded with its last-seen time and then extended, not duplicated", async () => {
    const page = await signedInPage(svc, "pt-run@test");
    const a = await playtimeDevice(page);
    a.native.open = { s: T0, l: T0 + 10 * 60_000, m: false };
    await a.sync.pull();
    await a.sync.requestUpload("boot");
    assert.deepEqual(await remoteRows(page.user.id), [{ s: T0, e: T0 + 10 * 60_000 }]);
    a.native.open = { s: T0, l: T0 + 40 * 60_000, m: false };
    await a.sync.pull();
    a.clock.now += 300_000;
    await a.sync.requestUpload("tick");
    assert.deepEqual(await remoteRows(page.user.id), [{ s: T0, e: T0 + 40 * 60_000 }]);
    // It closes; the closed session has the same start and wins locally and remotely.
    a.native.open = null;
    a.native.sessions = [{ s: T0, e: T0 + 41 * 60_000 }];
    await a.sync.pull();
    await a.sync.whenIdle();
    assert.deepEqual(await remoteRows(page.user.id), [{ s: T0, e: T0 + 41 * 60_000 }]);
    assert.deepEqual(a.local.list, [{ s: T0, e: T0 + 41 * 60_000 }]);
  });

  test("a Street Fighter 6 device writes its own table, keyed by game", async () => {
    const page = await signedInPage(svc, "pt-sf6@test");
    const a = await playtimeDevice(page, { game: "sf6" });
    a.native.sessions = [sess(0)];
    await a.sync.pull();
    await a.sync.requestUpload("new");
    const { rows } = await svc.query("SELECT game_id FROM public.game_play_sessions WHERE user_id = $1", [page.user.id]);
    assert.deepEqual(rows, [{ game_id: "sf6" }]);
    assert.deepEqual(await remoteRows(page.user.id), []);
  });
});

describe("reading and writing in pages and batches", () => {
  test("1,000 rows exactly are read with a second, empty page; 1,200 sessions go up in batches of 500", async () => {
    const page = await signedInPage(svc, "pt-many@test");
    const rows = Array.from({ length: 1000 }, (_, i) => ({ started_at: new Date(T0 + i * H).toISOString(), ended_at: new Date(T0 + i * H + 60_000).toISOString() }));
    const { error } = await page.client.from("play_sessions").upsert(rows, { onConflict: "user_id,started_at" });
    assert.equal(error, null);
    const a = await playtimeDevice(page);
    a.local.list = Array.from({ length: 1200 }, (_, i) => ({ s: T0 - (i + 1) * H, e: T0 - (i + 1) * H + 120_000 })).reverse();
    const before = svc.requests.length;
    await a.sync.requestUpload("boot");
    const seen = svc.requests.slice(before).filter((r) => r.path?.includes("/rest/v1/play_sessions"));
    const reads = seen.filter((r) => r.method === "GET");
    const writes = seen.filter((r) => r.method === "POST");
    assert.equal(reads.length, 2, "two pages read");
    assert.equal(writes.length, 3, "three batches written");
    assert.equal((await remoteRows(page.user.id)).length, 2200);
    assert.equal(a.local.list.length, 2200);
  });

  test("a failed batch drops the remote copy, and the next upload reloads and sends what is missing", async () => {
    const page = await signedInPage(svc, "pt-fail@test");
    const a = await playtimeDevice(page);
    await a.sync.requestUpload("boot");
    a.local.list = Array.from({ length: 700 }, (_, i) => ({ s: T0 + i * H, e: T0 + i * H + 60_000 }));
    svc.faults.failNext(1, { status: 503, match: "/rest/v1/play_sessions" });
    // The first request through the fault is the first batch.
    await a.sync.requestUpload("new");
    assert.equal(a.sync.remoteCopy(), null, "copy dropped");
    assert.equal((await remoteRows(page.user.id)).length, 0);
    await a.sync.requestUpload("new");
    assert.equal((await remoteRows(page.user.id)).length, 700);
    assert.equal(a.sync.remoteCopy().map.size, 700);
  });
});

describe("the owner rule", () => {
  test("another user's sessions can be neither read nor written, through the client or raw HTTP", async () => {
    const owner = await signedInPage(svc, "pt-owner@test");
    const other = await signedInPage(svc, "pt-other@test");
    const a = await playtimeDevice(owner);
    a.native.sessions = [sess(0)];
    await a.sync.pull();
    await a.sync.requestUpload("new");
    const started = new Date(sess(0).s).toISOString();

    const read = await other.client.from("play_sessions").select("started_at,ended_at").eq("user_id", owner.user.id);
    assert.equal(read.error, null);
    assert.deepEqual(read.data, []);
    const write = await other.client.from("play_sessions").upsert({ user_id: owner.user.id, started_at: started, ended_at: new Date(sess(0).s + 9 * H).toISOString() }, { onConflict: "user_id,started_at" });
    assert.ok(write.error, "upsert under another user's id is refused");
    const upd = await other.client.from("play_sessions").update({ ended_at: new Date(sess(0).s + 9 * H).toISOString() }).eq("user_id", owner.user.id).select();
    assert.deepEqual(upd.data ?? [], []);
    const del = await other.client.from("play_sessions").delete().eq("user_id", owner.user.id).select();
    assert.deepEqual(del.data ?? [], []);

    const rawRead = await raw(svc, "GET", `/rest/v1/play_sessions?user_id=eq.${owner.user.id}`, { token: other.token });
    assert.equal(rawRead.status, 200);
    assert.deepEqual(rawRead.body, []);
    const anonRead = await raw(svc, "GET", "/rest/v1/play_sessions");
    assert.notEqual(anonRead.status, 200, "no rights without a user");
    const rawWrite = await raw(svc, "POST", "/rest/v1/play_sessions?on_conflict=user_id,started_at", {
      token: other.token,
      headers: { Prefer: "resolution=merge-duplicates" },
      body: [{ user_id: owner.user.id, started_at: started, ended_at: new Date(sess(0).s + 9 * H).toISOString() }],
    });
    assert.ok(rawWrite.status >= 400, `raw write refused (${rawWrite.status})`);
    assert.deepEqual(await remoteRows(owner.user.id), [sess(0)]);
  });

  test("an upload stops when another user signs in on the device or the data belongs to someone else", async () => {
    const page = await signedInPage(svc, "pt-switch@test");
    const a = await playtimeDevice(page);
    a.local.list = [sess(0)];
    a.setUser("00000000-0000-0000-0000-000000000000");
    await a.sync.requestUpload("boot");
    assert.deepEqual(await remoteRows(page.user.id), []);
  });
});

describe("pulling from the native tracker", () => {
  test("a merge that cannot be stored leaves the sessions in the native file; the next pull stores and acknowledges them", async () => {
    const page = await signedInPage(svc, "pt-quota@test");
    const a = await playtimeDevice(page);
    a.native.sessions = [sess(0), sess(1)];
    a.local.quotaFull = true;
    await a.sync.pull();
    assert.deepEqual(a.native.acks, [], "not acknowledged");
    assert.deepEqual(a.native.sessions, [sess(0), sess(1)]);
    a.local.quotaFull = false;
    await a.sync.pull();
    assert.deepEqual(a.native.acks, [sess(1).e]);
    assert.deepEqual(a.local.list, [sess(0), sess(1)]);
  });

  test("sessions already stored with the same ends are acknowledged but start no upload", async () => {
    const page = await signedInPage(svc, "pt-same@test");
    const a = await playtimeDevice(page);
    a.local.list = [sess(0)];
    a.native.sessions = [sess(0)];
    const before = svc.requests.length;
    await a.sync.pull();
    assert.deepEqual(a.native.acks, [sess(0).e]);
    assert.equal(svc.requests.slice(before).length, 0);
  });
});

describe("a hostile writer of sessions", () => {
  test("updated_at is the service's, times are from 2000 to a day ahead, and game_id is one of the builds' games", async () => {
    const page = await signedInPage(svc, "pt-hostile@test");
    const t0 = Date.now();
    const forged = await page.client.from("play_sessions").upsert({ user_id: page.user.id, started_at: new Date(T0).toISOString(), ended_at: new Date(T0 + H).toISOString(), updated_at: "2999-01-01T00:00:00Z" }, { onConflict: "user_id,started_at" }).select("updated_at").single();
    assert.equal(forged.error, null);
    assert.ok(Date.parse(forged.data.updated_at) <= Date.now() + 5000 && Date.parse(forged.data.updated_at) >= t0 - 5000, forged.data.updated_at);
    const day = 86_400_000;
    const cases = [
      ["play_sessions", { started_at: "1900-01-01T00:00:00Z", ended_at: "1900-01-01T01:00:00Z" }, false],
      ["play_sessions", { started_at: "9999-01-01T00:00:00Z", ended_at: "9999-01-01T01:00:00Z" }, false],
      ["play_sessions", { started_at: new Date(Date.now() - H).toISOString(), ended_at: new Date(Date.now() + day / 2).toISOString() }, true],
      ["game_play_sessions", { game_id: "sf6", started_at: new Date(T0).toISOString(), ended_at: new Date(T0 + H).toISOString() }, true],
      ["game_play_sessions", { game_id: "tekken8", started_at: new Date(T0).toISOString(), ended_at: new Date(T0 + H).toISOString() }, true],
      ["game_play_sessions", { game_id: "x".repeat(5000), started_at: new Date(T0).toISOString(), ended_at: new Date(T0 + H).toISOString() }, false],
    ];
    for (const [table, row, ok] of cases) {
      const { error } = await page.client.from(table).insert({ user_id: page.user.id, ...row });
      if (ok) assert.equal(error, null, `${table} ${JSON.stringify(row).slice(0, 80)}: ${error?.message}`);
      else assert.equal(error?.code, "23514", `${table} ${JSON.stringify(row).slice(0, 80)}`);
    }
  });

  test("a user keeps at most 50,000 sessions; a request that would pass the limit stores nothing", async () => {
    const page = await signedInPage(svc, "pt-limit@test");
    await svc.query(
      "INSERT INTO public.play_sessions (user_id, started_at, ended_at) SELECT $1, to_timestamp(1.0e9 + i * 7200), to_timestamp(1.0e9 + i * 7200 + 60) FROM generate_series(1, 49999) i",
      [page.user.id],
    );
    const rows = (from, n) => Array.from({ length: n }, (_, i) => ({ user_id: page.user.id, started_at: new Date(T0 + (from + i) * 60_000).toISOString(), ended_at: new Date(T0 + (from + i) * 60_000 + 30_000).toISOString() }));
    const upsert = (list) => raw(svc, "POST", "/rest/v1/play_sessions?on_conflict=user_id,started_at", { token: page.token, body: list, headers: { Prefer: "resolution=merge-duplicates" } });
    const first = await upsert(rows(0, 1));
    assert.equal(first.status, 201, "the 50,000th: " + first.text);
    const over = await upsert(rows(1, 500));
    assert.equal(over.status, 400);
    assert.equal(over.body.code, "23514");
    assert.equal((await upsert(rows(0, 1))).status, 201, "an upsert of a stored session still passes");
    const { rows: n } = await svc.query("SELECT count(*)::int AS n FROM public.play_sessions WHERE user_id = $1", [page.user.id]);
    assert.equal(n[0].n, 50_000);
  });
});
