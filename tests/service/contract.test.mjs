// What every page relies on of the hosted data service, with the real client module against the
// gateway and a real PostgreSQL: the owner rule, upserts by conflict key, conditional updates,
// the missing-table answers and account deletion.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";
import { pageClient } from "./clientModule.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

// One row per table for a user, as the pages write them.
const TABLES = [
  { table: "backups", onConflict: "user_id", row: (uid, n) => ({ user_id: uid, data: { n }, updated_at: new Date().toISOString(), device: "ブラウザ版" }) },
  { table: "game_backups", onConflict: "user_id,game_id", row: (uid, n) => ({ user_id: uid, game_id: "sf6", data: { n }, updated_at: new Date().toISOString(), device: "デスクトップ版" }) },
  { table: "community_prefs", onConflict: "user_id", row: (uid, n) => ({ user_id: uid, display_name: `name ${n}`, updated_at: new Date().toISOString() }) },
  { table: "play_sessions", onConflict: "user_id,started_at", row: (uid, n) => ({ user_id: uid, started_at: "2026-05-01T10:00:00.000Z", ended_at: new Date(Date.UTC(2026, 4, 1, 10 + n)).toISOString() }) },
  { table: "game_play_sessions", onConflict: "user_id,game_id,started_at", row: (uid, n) => ({ user_id: uid, game_id: "sf6", started_at: "2026-05-01T10:00:00.000Z", ended_at: new Date(Date.UTC(2026, 4, 1, 10 + n)).toISOString() }) },
  { table: "public_pages", onConflict: "user_id", row: (uid, n) => ({ user_id: uid, is_public: true, show_day_notes: true, name: `name ${n}`, bio: `bio ${n}` }) },
];

async function rowsOf(table, userId) {
  const { rows } = await svc.query(`SELECT * FROM public.${table} WHERE user_id = $1`, [userId]);
  return rows;
}

describe("the owner rule", () => {
  let a;
  let b;
  before(async () => {
    a = await signedInPage(svc, "owner-a@test");
    b = await signedInPage(svc, "owner-b@test");
    for (const t of TABLES) {
      for (const [p, n] of [[a, 1], [b, 2]]) {
        const { error } = await p.client.from(t.table).upsert(t.row(p.user.id, n), { onConflict: t.onConflict });
        assert.equal(error, null, `${t.table} seed`);
      }
    }
  });

  test("a read that names no user answers the caller's own row only", async () => {
    for (const t of TABLES) {
      const { data, error } = await a.client.from(t.table).select("user_id");
      assert.equal(error, null);
      assert.deepEqual(data, [{ user_id: a.user.id }], t.table);
    }
  });

  test("user A can neither read, change nor delete B's rows through the client", async () => {
    for (const t of TABLES) {
      const before = await rowsOf(t.table, b.user.id);
      const read = await a.client.from(t.table).select("*").eq("user_id", b.user.id);
      assert.deepEqual(read.data, [], `${t.table} read`);
      const upd = await a.client.from(t.table).update({ updated_at: new Date(0).toISOString() }).eq("user_id", b.user.id).select();
      assert.deepEqual(upd.data, [], `${t.table} update matches nothing`);
      const del = await a.client.from(t.table).delete().eq("user_id", b.user.id).select();
      assert.deepEqual(del.data, [], `${t.table} delete matches nothing`);
      const ins = await a.client.from(t.table).insert(t.row(b.user.id, 9));
      assert.equal(ins.error?.code, "42501", `${t.table} insert under B's id`);
      const ups = await a.client.from(t.table).upsert(t.row(b.user.id, 9), { onConflict: t.onConflict });
      assert.equal(ups.error?.code, "42501", `${t.table} upsert onto B's row`);
      const move = await a.client.from(t.table).update({ user_id: b.user.id }).eq("user_id", a.user.id).select();
      assert.equal(move.error?.code, "42501", `${t.table} moving A's row to B`);
      assert.deepEqual(await rowsOf(t.table, b.user.id), before, `${t.table}: B's row unchanged`);
      assert.equal((await rowsOf(t.table, a.user.id)).length, 1, `${t.table}: A's row still A's`);
    }
  });

  test("user A's token cannot reach B's rows through raw HTTP either", async () => {
    for (const t of TABLES) {
      const before = await rowsOf(t.table, b.user.id);
      const q = `/rest/v1/${t.table}?user_id=eq.${b.user.id}`;
      const get = await raw(svc, "GET", q, { token: a.token });
      assert.deepEqual([get.status, get.body], [200, []], `${t.table} GET`);
      const patch = await raw(svc, "PATCH", q, { token: a.token, body: { updated_at: new Date(0).toISOString() }, headers: { Prefer: "return=representation" } });
      assert.deepEqual([patch.status, patch.body], [200, []], `${t.table} PATCH`);
      const del = await raw(svc, "DELETE", q, { token: a.token, headers: { Prefer: "return=representation" } });
      assert.deepEqual([del.status, del.body], [200, []], `${t.table} DELETE`);
      const post = await raw(svc, "POST", `/rest/v1/${t.table}?on_conflict=${t.onConflict}`, {
        token: a.token,
        body: t.row(b.user.id, 7),
        headers: { Prefer: "resolution=merge-duplicates" },
      });
      assert.equal(post.status, 403, `${t.table} POST`);
      assert.equal(post.body.code, "42501");
      assert.deepEqual(await rowsOf(t.table, b.user.id), before, `${t.table}: B's row unchanged`);
    }
  });

  test("without a signed-in user the client key alone reaches no row", async () => {
    for (const t of TABLES) {
      const get = await raw(svc, "GET", `/rest/v1/${t.table}`);
      assert.equal(get.status, 401, t.table);
      assert.equal(get.body.code, "42501");
    }
  });
});

describe("writes the backup rows rely on", () => {
  let a;
  before(async () => {
    a = await signedInPage(svc, "writer@test");
  });

  test("an upsert with the conflict key replaces the row with those keys", async () => {
    const first = await a.client.from("game_backups").upsert({ user_id: a.user.id, game_id: "sf6", data: { v: 1 }, device: "x" }, { onConflict: "user_id,game_id" });
    assert.equal(first.error, null);
    const second = await a.client
      .from("game_backups")
      .upsert({ user_id: a.user.id, game_id: "sf6", data: { v: 2 }, device: "y" }, { onConflict: "user_id,game_id" })
      .select("data,device");
    assert.deepEqual(second.data, [{ data: { v: 2 }, device: "y" }]);
    const other = await a.client.from("game_backups").upsert({ user_id: a.user.id, game_id: "tekken8", data: { v: 3 } }, { onConflict: "user_id,game_id" });
    assert.equal(other.error, null);
    const all = await a.client.from("game_backups").select("game_id,data").order("game_id");
    assert.deepEqual(all.data, [
      { game_id: "sf6", data: { v: 2 } },
      { game_id: "tekken8", data: { v: 3 } },
    ]);
  });

  test("the stamp a client saves comes back as the same millisecond", async () => {
    const stamp = "2026-03-04T05:06:07.089Z";
    const { data } = await a.client.from("backups").upsert({ user_id: a.user.id, data: {}, updated_at: stamp, device: "d" }, { onConflict: "user_id" }).select("updated_at").single();
    assert.equal(Date.parse(data.updated_at), Date.parse(stamp));
  });

  test("a conditional update succeeds on the expected time and is a conflict after another device saved", async () => {
    const t0 = new Date().toISOString();
    const seed = await a.client.from("backups").upsert({ user_id: a.user.id, data: { v: "mine" }, updated_at: t0, device: "d" }, { onConflict: "user_id" }).select("updated_at").single();
    const expected = seed.data.updated_at;
    const t1 = new Date(Date.parse(t0) + 5).toISOString();
    const ok = await a.client.from("backups").update({ data: { v: "next" }, updated_at: t1 }).eq("user_id", a.user.id).eq("updated_at", expected).select("updated_at");
    assert.equal(ok.error, null);
    assert.equal(ok.data.length, 1);
    const moved = await svc.faults.moveUpdatedAt({ table: "backups", userId: a.user.id });
    assert.ok(moved && Date.parse(moved) > Date.parse(t1));
    const stale = await a.client.from("backups").update({ data: { v: "lost?" }, updated_at: new Date().toISOString() }).eq("user_id", a.user.id).eq("updated_at", ok.data[0].updated_at).select("updated_at");
    assert.equal(stale.error, null);
    assert.deepEqual(stale.data, [], "nothing matched: the caller must fetch and merge");
    const row = await a.client.from("backups").select("data").maybeSingle();
    assert.deepEqual(row.data, { data: { v: "next" } });
  });

  test("the page-exit push, a bare upsert over HTTP, replaces the row without answering it", async () => {
    const stamp = new Date().toISOString();
    const res = await raw(svc, "POST", "/rest/v1/backups?on_conflict=user_id", {
      token: a.token,
      body: { user_id: a.user.id, data: { exit: true }, updated_at: stamp, device: "デスクトップ版" },
      headers: { Prefer: "resolution=merge-duplicates" },
    });
    assert.deepEqual([res.status, res.text], [201, ""]);
    const row = await a.client.from("backups").select("data,updated_at").single();
    assert.deepEqual(row.data.data, { exit: true });
    assert.equal(Date.parse(row.data.updated_at), Date.parse(stamp));
  });

  test("a read of a missing row is no row, not an error", async () => {
    const fresh = await signedInPage(svc, "fresh@test");
    const { data, error } = await fresh.client.from("backups").select("data,updated_at,device").maybeSingle();
    assert.deepEqual([data, error], [null, null]);
  });
});

describe("missing tables and procedures", () => {
  test("answer with the shapes the pages treat as not there yet", async () => {
    const a = await signedInPage(svc, "missing@test");
    const cases = [
      ["table", () => a.client.from("no_such_table").delete().eq("user_id", a.user.id), "PGRST205", /schema cache/],
      ["procedure", () => a.client.rpc("no_such_procedure", { p_limit: 5 }), "PGRST202", /schema cache/],
      ["column on write", () => a.client.from("backups").upsert({ user_id: a.user.id, nope: 1 }, { onConflict: "user_id" }), "PGRST204", /schema cache/],
      ["column on read", () => a.client.from("backups").select("nope"), "42703", /does not exist/],
    ];
    for (const [name, call, code, message] of cases) {
      const { error } = await call();
      assert.equal(error?.code, code, name);
      assert.match(error.message, message, name);
      assert.equal(a.mod.classifyServiceError(error), "missing", name);
    }
  });
});

describe("delete_own_account", () => {
  test("removes the caller and every row of theirs and leaves other users alone", async () => {
    const a = await signedInPage(svc, "leaver@test");
    const b = await signedInPage(svc, "stayer@test");
    for (const p of [a, b]) {
      for (const t of TABLES) await p.client.from(t.table).upsert(t.row(p.user.id, 1), { onConflict: t.onConflict });
    }
    const { error } = await a.client.rpc("delete_own_account");
    assert.equal(error, null);
    assert.equal(await svc.users.exists(a.user.id), false);
    assert.equal(await svc.users.exists(b.user.id), true);
    for (const t of TABLES) {
      assert.equal((await rowsOf(t.table, a.user.id)).length, 0, `${t.table} of the deleted user`);
      assert.equal((await rowsOf(t.table, b.user.id)).length, 1, `${t.table} of the other user`);
    }
    const refresh = await raw(svc, "POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: a.session.refresh_token } });
    assert.equal(refresh.status, 400, "the deleted user's sign-in cannot be renewed");
  });

  test("takes the user from the token only: arguments and a missing sign-in delete nobody", async () => {
    const victim = await signedInPage(svc, "victim@test");
    const withArg = await raw(svc, "POST", "/rest/v1/rpc/delete_own_account", { token: (await signedInPage(svc, "attacker@test")).token, body: { user_id: victim.user.id } });
    assert.equal(withArg.status, 404);
    assert.equal(withArg.body.code, "PGRST202");
    const anon = await raw(svc, "POST", "/rest/v1/rpc/delete_own_account", { body: {} });
    assert.equal(anon.status, 401);
    assert.equal(await svc.users.exists(victim.user.id), true);
  });
});

describe("the client module against the service", () => {
  test("sends every request through the registered fetch and names the game in the Street Fighter 6 build", async () => {
    for (const [game, header] of [["tekken8", null], ["sf6", "sf6"]]) {
      const page = await pageClient(svc, { game });
      const seen = [];
      page.mod.setServiceFetch((input, init) => {
        seen.push(String(input));
        return fetch(input, init);
      });
      const from = svc.requests.length;
      await page.client.from("backups").select("user_id");
      await page.client.auth.signInAnonymously();
      await page.client.from("backups").select("user_id");
      assert.equal(seen.length, 3, game);
      assert.ok(seen.every((u) => u.startsWith(svc.url + "/")), game);
      const mine = svc.requests.slice(from);
      assert.deepEqual([...new Set(mine.map((r) => r.game))], [header], game);
    }
  });

  test("a failing service reaches the caller as an error value, never a throw", async () => {
    const a = await signedInPage(svc, "faults@test");
    svc.faults.failNext(2, { status: 500, match: "/rest/v1/backups" });
    for (let i = 0; i < 2; i++) {
      const { error, status } = await a.client.from("backups").select("user_id");
      assert.equal(status, 500);
      assert.equal(error.code, "TEST_FAULT");
    }
    assert.equal((await a.client.from("backups").select("user_id")).error, null, "the third request goes through");
    svc.faults.failNext(1, { drop: true, match: "/rest/v1/backups" });
    const dropped = await a.client.from("backups").upsert({ user_id: a.user.id, data: {} }, { onConflict: "user_id" });
    assert.equal(a.mod.classifyServiceError(dropped.error), "network");
    svc.faults.reset();
  });
});
