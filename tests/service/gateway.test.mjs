// The REST protocol of the gateway, request by request, on a scratch table with the owner rule;
// and the migration runner. Values and names from requests must never change the SQL.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, writeFileSync, rmSync, cpSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import pg from "pg";
import { startService } from "./harness.mjs";
import { raw, signedInPage } from "./helpers.mjs";
import { applyMigrations, DEFAULT_MIGRATIONS_DIR } from "../../service/migrate.mjs";
import { parseCondition, parseLogic, parseOrder, parseSelect } from "./rest.mjs";

let svc;
let a;
before(async () => {
  svc = await startService();
  await svc.query(`
    CREATE TABLE public.items (
      id int PRIMARY KEY,
      user_id uuid NOT NULL DEFAULT auth.uid() REFERENCES auth.users (id) ON DELETE CASCADE,
      name text,
      score int,
      tags text[] NOT NULL DEFAULT '{}'
    );
    SELECT toravel_admin.apply_owner_rule('public.items');
    CREATE FUNCTION public.add_nums(a int, b int DEFAULT 10) RETURNS int LANGUAGE sql AS $$ SELECT a + b $$;
    GRANT EXECUTE ON FUNCTION public.add_nums(int, int) TO authenticated;
    CREATE FUNCTION public.my_items(min_score int) RETURNS SETOF public.items LANGUAGE sql STABLE AS $$ SELECT * FROM public.items WHERE score >= min_score $$;
    GRANT EXECUTE ON FUNCTION public.my_items(int) TO authenticated;
  `);
  a = await signedInPage(svc, "rest@test");
  const rows = [
    { id: 1, name: "alpha", score: 10, tags: ["x"] },
    { id: 2, name: "beta", score: 20, tags: ["x", "y"] },
    { id: 3, name: "gamma", score: null, tags: [] },
    { id: 4, name: "o'brien", score: 40, tags: ["y"] },
    { id: 5, name: "delta", score: 50, tags: [] },
  ].map((r) => ({ ...r, user_id: a.user.id }));
  const { error } = await a.client.from("items").insert(rows);
  assert.equal(error, null);
});
after(async () => {
  await svc?.stop();
});

const ids = (data) => data.map((r) => r.id);

describe("reads", () => {
  test("filters, logic and ordering select the rows PostgREST would", async () => {
    const q = () => a.client.from("items").select("id");
    const cases = [
      ["eq", q().eq("name", "beta"), [2]],
      ["neq", q().neq("name", "beta").order("id"), [1, 3, 4, 5]],
      ["gt and lte", q().gt("score", 10).lte("score", 40).order("id"), [2, 4]],
      ["in", q().in("id", [5, 1, 9]).order("id"), [1, 5]],
      ["is null", q().is("score", null), [3]],
      ["not is null", q().not("score", "is", null).order("id"), [1, 2, 4, 5]],
      ["like with a wildcard", q().like("name", "%ta").order("id"), [2, 5]],
      ["ilike", q().ilike("name", "ALP*"), [1]],
      ["a quote is a plain value", q().eq("name", "o'brien"), [4]],
      ["or", q().or("score.gte.50,name.eq.alpha").order("id"), [1, 5]],
      ["or with a nested and", q().or("and(score.gt.15,score.lt.45),id.eq.3").order("id"), [2, 3, 4]],
      ["contains", q().contains("tags", ["y"]).order("id"), [2, 4]],
      ["order desc, nulls last", q().order("score", { ascending: false, nullsFirst: false }), [5, 4, 2, 1, 3]],
      ["order asc, nulls first", q().order("score", { ascending: true, nullsFirst: true }), [3, 1, 2, 4, 5]],
      ["range", q().order("id").range(1, 2), [2, 3]],
      ["limit", q().order("id", { ascending: false }).limit(2), [5, 4]],
    ];
    for (const [name, query, want] of cases) {
      const { data, error } = await query;
      assert.equal(error, null, name);
      assert.deepEqual(ids(data), want, name);
    }
  });

  test("an exact count comes back in Content-Range, also without rows", async () => {
    const page = await a.client.from("items").select("id", { count: "exact" }).order("id").range(0, 1);
    assert.deepEqual([page.count, ids(page.data)], [5, [1, 2]]);
    const head = await a.client.from("items").select("*", { count: "exact", head: true }).gt("score", 15);
    assert.deepEqual([head.count, head.data], [3, null]);
    const res = await raw(svc, "GET", "/rest/v1/items?select=id&id=eq.99", { token: a.token, headers: { Prefer: "count=exact" } });
    assert.equal(res.headers.get("content-range"), "*/0");
    const rng = await raw(svc, "GET", "/rest/v1/items?select=id&order=id", { token: a.token, headers: { Range: "2-3", Prefer: "count=exact" } });
    assert.deepEqual([ids(rng.body), rng.headers.get("content-range")], [[3, 4], "2-3/5"]);
  });

  test("a single-object read answers one row or the not-one-row error", async () => {
    const one = await a.client.from("items").select("id,name").eq("id", 2).single();
    assert.deepEqual(one.data, { id: 2, name: "beta" });
    const none = await a.client.from("items").select("id").eq("id", 99).single();
    assert.equal(none.error.code, "PGRST116");
    const many = await a.client.from("items").select("id").maybeSingle();
    assert.equal(many.error.code, "PGRST116");
  });

  test("selected columns can be renamed and cast", async () => {
    const { data } = await a.client.from("items").select("key:id,score::text").eq("id", 1);
    assert.deepEqual(data, [{ key: 1, score: "10" }]);
  });
});

describe("writes", () => {
  test("return=minimal answers no body and return=representation the changed rows", async () => {
    const post = await raw(svc, "POST", "/rest/v1/items", { token: a.token, body: { id: 10, name: "tmp" }, headers: { Prefer: "return=minimal" } });
    assert.deepEqual([post.status, post.text], [201, ""]);
    const patch = await raw(svc, "PATCH", "/rest/v1/items?id=eq.10", { token: a.token, body: { score: 1 } });
    assert.deepEqual([patch.status, patch.text], [204, ""]);
    const rep = await raw(svc, "PATCH", "/rest/v1/items?id=eq.10&select=id,score", { token: a.token, body: { score: 2 }, headers: { Prefer: "return=representation" } });
    assert.deepEqual([rep.status, rep.body], [200, [{ id: 10, score: 2 }]]);
    const del = await a.client.from("items").delete().eq("id", 10).select("id");
    assert.deepEqual(del.data, [{ id: 10 }]);
  });

  test("ignore-duplicates keeps the existing row; a plain insert of a taken key is a conflict", async () => {
    const ign = await a.client.from("items").upsert({ id: 1, name: "changed" }, { onConflict: "id", ignoreDuplicates: true }).select("id");
    assert.deepEqual(ign.data, []);
    const dup = await a.client.from("items").insert({ id: 1, name: "again" });
    assert.equal(dup.error.code, "23505");
    assert.equal(dup.status, 409);
    assert.equal(a.mod.classifyServiceError(dup.error), "conflict");
    const row = await a.client.from("items").select("name").eq("id", 1).single();
    assert.equal(row.data.name, "alpha");
  });

  test("a failed statement leaves nothing behind", async () => {
    const mixed = await a.client.from("items").insert([
      { id: 20, name: "ok" },
      { id: 1, name: "taken" },
    ]);
    assert.equal(mixed.error.code, "23505");
    assert.equal((await a.client.from("items").select("id").eq("id", 20)).data.length, 0);
  });

  test("invalid JSON bodies and values are client errors", async () => {
    const res = await fetch(`${svc.url}/rest/v1/items`, {
      method: "POST",
      headers: { apikey: svc.anonKey, Authorization: `Bearer ${a.token}`, "Content-Type": "application/json" },
      body: "{not json",
    });
    assert.equal(res.status, 400);
    assert.equal((await res.json()).code, "PGRST102");
    const bad = await a.client.from("items").select("id").eq("id", "not-a-number");
    assert.equal(bad.error.code, "22P02");
  });
});

describe("remote procedures", () => {
  test("are called by POST or GET with named arguments and their defaults", async () => {
    assert.equal((await a.client.rpc("add_nums", { a: 1, b: 2 })).data, 3);
    assert.equal((await a.client.rpc("add_nums", { a: 1 })).data, 11);
    assert.equal((await a.client.rpc("add_nums", { a: 5, b: 5 }, { get: true })).data, 10);
    const missing = await a.client.rpc("add_nums", { b: 1 });
    assert.equal(missing.error.code, "PGRST202");
  });

  test("set-returning procedures take filters, order and ranges", async () => {
    const { data, error } = await a.client.rpc("my_items", { min_score: 15 }).select("id").neq("id", 4).order("id", { ascending: false }).limit(5);
    assert.equal(error, null);
    assert.deepEqual(ids(data), [5, 2]);
  });

  test("a procedure the caller may not run is refused", async () => {
    await svc.query("CREATE FUNCTION public.secret() RETURNS int LANGUAGE sql AS 'SELECT 42'; REVOKE ALL ON FUNCTION public.secret() FROM PUBLIC");
    const { error, status } = await a.client.rpc("secret");
    assert.equal(error.code, "42501");
    assert.equal(status, 403);
  });
});

describe("outside input", () => {
  test("names and values from the request never change the SQL", async () => {
    const t = a.token;
    const cases = [
      ["column name", `/rest/v1/items?${encodeURIComponent('name"; DROP TABLE public.items; --')}=eq.x`, 400],
      ["select item", `/rest/v1/items?select=${encodeURIComponent('id,(SELECT 1)')}`, 400],
      ["cast", `/rest/v1/items?select=${encodeURIComponent("id::text); DROP TABLE public.items; --")}`, 400],
      ["order", `/rest/v1/items?order=${encodeURIComponent("id; DROP TABLE public.items")}`, 400],
      ["table name", `/rest/v1/${encodeURIComponent("items; DROP TABLE public.items")}`, 404],
      ["value", `/rest/v1/items?name=eq.${encodeURIComponent("x' OR '1'='1")}`, 200],
      ["limit", `/rest/v1/items?limit=${encodeURIComponent("1; DROP TABLE public.items")}`, 400],
      ["procedure", `/rest/v1/rpc/${encodeURIComponent("add_nums(1,2); DROP TABLE public.items; --")}`, 404],
    ];
    for (const [name, path, status] of cases) {
      const res = await raw(svc, "GET", path, { token: t });
      assert.equal(res.status, status, name);
      if (status === 200) assert.deepEqual(res.body, [], name);
    }
    const { rows } = await svc.query("SELECT count(*)::int AS n FROM public.items");
    assert.equal(rows[0].n, 5);
  });

  test("the request grammar keeps values as values", () => {
    assert.deepEqual(parseCondition("name", "eq.a.b.c"), { kind: "cond", column: "name", op: "eq", value: "a.b.c", negate: false });
    assert.deepEqual(parseCondition("id", 'in.(1,"2,3",4)').value, ["1", "2,3", "4"]);
    assert.deepEqual(parseCondition("name", "not.like.*x*"), { kind: "cond", column: "name", op: "like", value: "%x%", negate: true });
    assert.equal(parseLogic("or", "(a.eq.1,and(b.gt.2,c.is.null))").items[1].kind, "and");
    assert.deepEqual(parseOrder('"my col".desc.nullslast'), [{ column: "my col", dir: "DESC", nulls: " NULLS LAST" }]);
    assert.deepEqual(parseSelect("x:id, name"), [
      { column: "id", alias: "x", cast: undefined },
      { column: "name", alias: "name", cast: undefined },
    ]);
    for (const bad of [() => parseCondition("a", "eq"), () => parseCondition("a", "xx.1"), () => parseCondition("a", "is.maybe"), () => parseLogic("or", "(a.eq.1"), () => parseSelect("id::regclass"), () => parseSelect("other(id)")]) {
      assert.throws(bad);
    }
  });
});

describe("the HTTP surface", () => {
  test("answers the browser's preflight for the headers the client sends", async () => {
    const res = await fetch(`${svc.url}/rest/v1/backups?on_conflict=user_id`, {
      method: "OPTIONS",
      headers: { Origin: "http://127.0.0.1:5173", "Access-Control-Request-Method": "POST", "Access-Control-Request-Headers": "apikey,authorization,content-type,prefer,x-toravel-game" },
    });
    assert.equal(res.status, 204);
    assert.equal(res.headers.get("access-control-allow-origin"), "*");
    assert.match(res.headers.get("access-control-allow-methods"), /PATCH/);
    assert.equal(res.headers.get("access-control-allow-headers"), "apikey,authorization,content-type,prefer,x-toravel-game");
    const get = await raw(svc, "GET", "/rest/v1/items?select=id", { token: a.token, headers: { Origin: "http://127.0.0.1:5173" } });
    assert.match(get.headers.get("access-control-expose-headers"), /Content-Range/);
  });

  test("added latency holds every request back by at least that long", async () => {
    svc.faults.latency(40);
    try {
      const t = performance.now();
      const res = await raw(svc, "GET", "/rest/v1/items?select=id&id=eq.1", { token: a.token });
      assert.equal(res.status, 200);
      assert.ok(performance.now() - t >= 40);
    } finally {
      svc.faults.reset();
    }
  });

  test("test controls need the service key", async () => {
    const denied = await raw(svc, "POST", "/__test/failNext", { token: a.token, body: { n: 1 } });
    assert.equal(denied.status, 401);
    const ok = await raw(svc, "POST", "/__test/failNext", { token: svc.serviceKey, body: { n: 1, status: 503, match: "/rest/v1/items" } });
    assert.equal(ok.status, 200);
    const failed = await raw(svc, "POST", "/rest/v1/items", { token: a.token, body: { id: 30 } });
    assert.equal(failed.status, 503);
    svc.faults.reset();
  });
});

describe("the migration runner", () => {
  test("applies new files in order once, and stops on a changed or failing file", async () => {
    const dir = mkdtempSync(join(tmpdir(), "toravel-mig-"));
    const client = new pg.Client(svc.connection);
    await client.connect();
    try {
      cpSync(DEFAULT_MIGRATIONS_DIR, dir, { recursive: true });
      assert.deepEqual(await applyMigrations(client, { dir }), [], "the shipped files are recorded already");
      writeFileSync(join(dir, "0900_extra.sql"), "CREATE TABLE public.extra (user_id uuid PRIMARY KEY REFERENCES auth.users (id) ON DELETE CASCADE); SELECT toravel_admin.apply_owner_rule('public.extra');");
      writeFileSync(join(dir, "0901_more.sql"), "ALTER TABLE public.extra ADD COLUMN note text;");
      writeFileSync(join(dir, "notes.txt"), "not a migration");
      assert.deepEqual(await applyMigrations(client, { dir }), ["0900_extra.sql", "0901_more.sql"]);
      assert.deepEqual(await applyMigrations(client, { dir }), []);
      const policies = await client.query("SELECT count(*)::int AS n FROM pg_policies WHERE tablename = 'extra'");
      assert.equal(policies.rows[0].n, 4);

      writeFileSync(join(dir, "0902_broken.sql"), "CREATE TABLE public.half (id int); SELECT no_such_function();");
      await assert.rejects(applyMigrations(client, { dir }), /0902_broken\.sql failed/);
      const half = await client.query("SELECT to_regclass('public.half') AS t");
      assert.equal(half.rows[0].t, null, "a failing file leaves nothing behind");
      rmSync(join(dir, "0902_broken.sql"));

      writeFileSync(join(dir, "0901_more.sql"), "ALTER TABLE public.extra ADD COLUMN other text;");
      await assert.rejects(applyMigrations(client, { dir }), /0901_more\.sql changed/);
    } finally {
      await client.end();
      rmSync(dir, { recursive: true, force: true });
    }
  });
});
