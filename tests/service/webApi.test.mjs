// The pages' web API client against our loopback web API, which answers public pages from the real
// database: what a player publishes through the data service is what others read, and only that.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { startService } from "./harness.mjs";
import { signedInPage } from "./helpers.mjs";
import { startWebApi } from "./webApi.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

async function loadWebApi(game) {
  const dir = mkdtempSync(join(tmpdir(), "toravel-webapi-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "lib", "webapi", "webApi.ts"),
    platform: "node",
    logLevel: "warn",
    cwd: root,
    transform: { define: { __TORAVEL_GAME_BUILD__: JSON.stringify(game) } },
    output: { dir, format: "esm", entryFileNames: `webApi-${game}.mjs` },
  });
  return import(pathToFileURL(join(dir, `webApi-${game}.mjs`)).href);
}

let svc;
let api;
let W;
let W6;
before(async () => {
  svc = await startService();
  api = await startWebApi(svc);
  [W, W6] = await Promise.all([loadWebApi("tekken8"), loadWebApi("sf6")]);
  W.configureWebApiForTests({ base: api.url });
  W6.configureWebApiForTests({ base: api.url });
});
after(async () => {
  await api?.close();
  await svc?.stop();
});

/** A player who registered `tekkenId` and saved a page row through their own client. */
async function player(email, tekkenId, row) {
  const p = await signedInPage(svc, email);
  if (tekkenId) {
    const { error } = await p.client.from("wavu_players").upsert({ user_id: p.user.id, tekken_id: tekkenId }, { onConflict: "user_id" });
    assert.equal(error, null);
  }
  if (row) {
    const { error } = await p.client.from("public_pages").upsert({ user_id: p.user.id, show_day_notes: true, ...row }, { onConflict: "user_id" });
    assert.equal(error, null);
  }
  return p;
}

describe("public player pages from the database", () => {
  let ann;
  before(async () => {
    ann = await player("wa-ann@test", "AnnA1111BBBB", { is_public: true, name: "<img src=x onerror=alert(1)>", bio: "bio", x_handle: "ann_x", stats: { v: 1, power: 123 }, day_notes: { [new Date().toISOString().slice(0, 10)]: { t: "today" } } });
    await player("wa-bob@test", "BobB2222CCCC", { is_public: false, name: "Bob" });
    await player("wa-cat@test", null, { is_public: true, name: "Cat, no id" });
    await player("wa-dan@test", "DanD3333DDDD", null);
  });

  test("a published page is read as saved, whatever the case of the id", async () => {
    for (const id of ["AnnA1111BBBB", "anna1111bbbb"]) {
      const a = await W.getPublicPage(id);
      assert.equal(a.ok, true, id);
      assert.equal(a.value.id, "AnnA1111BBBB");
      assert.equal(a.value.name, "<img src=x onerror=alert(1)>");
      assert.deepEqual([a.value.bio, a.value.x_handle, a.value.discord, a.value.stats], ["bio", "ann_x", null, { v: 1, power: 123 }]);
      assert.equal(Object.values(a.value.day_notes)[0].t, "today");
      assert.ok(!Number.isNaN(Date.parse(a.value.published_at)));
    }
  });

  test("pages that are not public, ids nobody registered and malformed ids are not found", async () => {
    const cases = [
      ["a page saved private", "BobB2222CCCC"],
      ["a registered id without a page", "DanD3333DDDD"],
      ["an id nobody registered", "ZzzZ9999ZZZZ"],
      ["an id with a quote", "AnnA1111BBB'"],
      ["a too-long id", "AnnA1111BBBBx"],
      ["an empty id", ""],
    ];
    for (const [name, id] of cases) assert.deepEqual(await W.getPublicPage(id), { ok: false, failure: "notFound", status: 404 }, name);
  });

  test("a page turned private disappears from the page and the index", async () => {
    const eve = await player("wa-eve@test", "EveE4444EEEE", { is_public: true, name: "Eve" });
    assert.equal((await W.getPublicPage("EveE4444EEEE")).ok, true);
    assert.ok((await W.getPublicPageIndex()).value.some((e) => e.id === "EveE4444EEEE"));
    const { error } = await eve.client.from("public_pages").update({ is_public: false }).eq("user_id", eve.user.id);
    assert.equal(error, null);
    assert.equal((await W.getPublicPage("EveE4444EEEE")).failure, "notFound");
    assert.ok(!(await W.getPublicPageIndex()).value.some((e) => e.id === "EveE4444EEEE"));
  });

  test("the index lists exactly the public pages of registered ids", async () => {
    const a = await W.getPublicPageIndex();
    assert.equal(a.ok, true);
    assert.deepEqual(a.value, [{ id: "AnnA1111BBBB", name: "<img src=x onerror=alert(1)>" }]);
  });

  test("a failing or garbled service sends the caller to its fallback", async () => {
    const cases = [
      ["a 500", { status: 500, body: { error: "boom" } }, { status: 500 }, { ok: false, failure: "status", status: 500 }],
      ["a cut connection", "drop", "drop", { ok: false, failure: "network" }],
      ["an HTML page", { raw: "<html></html>" }, { raw: "<html></html>" }, { ok: false, failure: "shape" }],
      ["the other path's shape", { body: [] }, { body: { id: "AnnA1111BBBB" } }, { ok: false, failure: "shape" }],
    ];
    for (const [name, pageAnswer, indexAnswer, want] of cases) {
      api.answer("/api/public-page", pageAnswer, { times: 1 });
      api.answer("/api/public-page-index", indexAnswer, { times: 1 });
      assert.deepEqual(await W.getPublicPage("AnnA1111BBBB"), want, name);
      assert.deepEqual(await W.getPublicPageIndex(), want, name);
    }
    // The canned answers were used up: the database answers again.
    assert.equal((await W.getPublicPage("AnnA1111BBBB")).ok, true);
  });

  test("another player's private row stays unreadable through the data service itself", async () => {
    const { data, error } = await ann.client.from("public_pages").select("name").eq("name", "Bob");
    assert.equal(error, null);
    assert.deepEqual(data, []);
  });
});

describe("canned events and streams", () => {
  test("events of the Street Fighter 6 build count only with the game header", async () => {
    api.reset();
    api.answer("/api/events", { body: [{ id: "e1" }] }, { times: 1 });
    assert.deepEqual(await W6.getEvents({ version: 5 }), { ok: false, failure: "shape" });
    api.answer("/api/events", { body: [{ id: "e1" }], headers: { "x-toravel-game": "sf6" } }, { times: 1 });
    assert.deepEqual(await W6.getEvents({ version: 5 }), { ok: true, value: [{ id: "e1" }] });
    assert.deepEqual(
      api.requests.map((r) => r.query),
      [
        { game: "sf6", v: "5" },
        { game: "sf6", v: "5" },
      ],
    );
    // Without canned answers the stand-in has no events: an empty list for TEKKEN 8.
    assert.deepEqual(await W.getEvents(), { ok: true, value: [] });
  });

  test("streams hand over the announced events version, and pings arrive as sent", async () => {
    api.reset();
    api.answer("/api/streams", { body: [{ videoId: "v1" }], headers: { "x-events-version": "9" } });
    assert.deepEqual(await W.getStreams(), { ok: true, value: { items: [{ videoId: "v1" }], eventsVersion: 9 } });
    await W.postStreamsPing("install-1", "view");
    await W.postStreamsPing("install-1", "open");
    assert.deepEqual(api.pings, [
      { id: "install-1", kind: "view" },
      { id: "install-1", kind: "open" },
    ]);
  });
});
