// The public page's data module against the real schema, gateway and client, with other players'
// pages read through our loopback web API from the same database.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { startService } from "./harness.mjs";
import { signedInPage } from "./helpers.mjs";
import { startWebApi } from "./webApi.mjs";
import { publicPageDevice } from "./publicPageModule.mjs";

let svc;
let api;
before(async () => {
  svc = await startService();
  api = await startWebApi(svc);
});
after(async () => {
  await api?.close();
  await svc?.stop();
});

const DAY = 86_400_000;
const localKey = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const record = (at, over = {}) => ({ id: "r" + at, gameId: "t8", source: "wavu", yourCharId: "jin", oppCharId: "kazuya", result: "win", createdAt: new Date(at).toISOString(), yourProwess: 1000, ...over });

async function registered(email, tekkenId) {
  const p = await signedInPage(svc, email);
  const { error } = await p.client.from("wavu_players").upsert({ user_id: p.user.id, tekken_id: tekkenId }, { onConflict: "user_id" });
  assert.equal(error, null);
  return p;
}

const storedRow = async (uid) => (await svc.query("SELECT is_public, bio, day_notes, stats FROM public.public_pages WHERE user_id = $1", [uid])).rows[0];

describe("the own page", () => {
  test("a page saved public carries its statistics, and others read it through the web API", async () => {
    const p = await registered("pd-pub@test", "PubP1111AAAA");
    const d = await publicPageDevice(p, api);
    d.input.logs.push(record(d.clock.now - 3600_000, { yourProwess: 1234 }));
    assert.equal(await d.mod.readOwnPublicPage(), null);

    const priv = await d.mod.saveOwnPublicPage({ name: "Pub", bio: "hello" }, null);
    assert.equal(priv.is_public, false);
    assert.equal((await storedRow(p.user.id)).stats, null);
    assert.deepEqual(d.mod.cachedOwnPageForTests(p.user.id), { isPublic: false });

    const pub = await d.mod.saveOwnPublicPage({ is_public: true }, priv);
    assert.equal(pub.is_public, true);
    assert.equal(pub.bio, "hello");
    assert.equal(pub.discord, "");
    assert.equal((await storedRow(p.user.id)).stats.power, 1234);

    const other = await publicPageDevice(await signedInPage(svc, "pd-reader@test"), api);
    const seen = await other.mod.fetchPublicPage("PubP1111AAAA");
    assert.equal(seen.name, "Pub");
    assert.equal(seen.stats.power, 1234);
    assert.equal(await other.mod.fetchPublicPage("NoneN0000XXX"), null);
    api.answer("/api/public-page", { status: 503 }, { times: 1 });
    assert.equal(await other.mod.fetchPublicPage("PubP1111AAAA"), undefined);
  });

  test("a note older than 30 days and blank notes are dropped at the next save, the rest trimmed", async () => {
    const p = await signedInPage(svc, "pd-notes@test");
    const d = await publicPageDevice(p, api);
    const today = localKey(d.clock.now);
    const old = localKey(d.clock.now - 30 * DAY);
    const saved = await d.mod.saveOwnPublicPage(
      {
        day_notes: {
          [today]: { t: "  today  ", b: "  body " },
          [localKey(d.clock.now - DAY)]: "plain old-style note",
          [localKey(d.clock.now - 2 * DAY)]: { t: "   ", b: "" },
          [old]: { t: "exactly 30 days ago" },
        },
      },
      null,
    );
    assert.deepEqual(saved.day_notes, { [today]: { t: "today", b: "body" }, [localKey(d.clock.now - DAY)]: { t: "plain old-style note" } });
    // Two weeks later the note of "yesterday" is still kept, the clock's own day-30 note is not.
    d.clock.now += 29 * DAY;
    const later = await d.mod.saveOwnPublicPage({ day_notes: saved.day_notes }, saved);
    assert.deepEqual(Object.keys(later.day_notes), [today]);
  });

  test("values over the limits are refused by the service and the save reports failure", async () => {
    const p = await signedInPage(svc, "pd-limits@test");
    const d = await publicPageDevice(p, api);
    const cases = [
      ["a bio of 201", { bio: "x".repeat(201) }],
      ["an X handle with a hyphen", { x_handle: "a-b" }],
      ["a Discord name in upper case", { discord: "Name" }],
      ["a note title of 61", { day_notes: { [localKey(d.clock.now)]: { t: "x".repeat(61) } } }],
    ];
    for (const [name, change] of cases) assert.equal(await d.mod.saveOwnPublicPage(change, null), null, name);
    assert.equal(await storedRow(p.user.id), undefined);
  });

  test("an anonymous sign-in has no own page", async () => {
    const p = await signedInPage(svc, "pd-anon@test");
    const d = await publicPageDevice(p, api, { anonymous: true });
    assert.equal(await d.mod.readOwnPublicPage(), undefined);
    assert.equal(await d.mod.saveOwnPublicPage({ bio: "x" }, null), null);
    assert.equal(await d.mod.refreshPublicStats(), false);
  });

  test("a service that does not know discord is read and written without it", async () => {
    const p = await signedInPage(svc, "pd-discord@test");
    const d = await publicPageDevice(p, api);
    await d.mod.saveOwnPublicPage({ bio: "b", discord: "me.here" }, null);
    svc.faults.failNext(1, { status: 400, code: "PGRST204", message: "Could not find the 'discord' column of 'public_pages'", match: "public_pages" });
    const row = await d.mod.readOwnPublicPage();
    assert.equal(row.bio, "b");
    assert.equal(row.discord, "");
  });
});

describe("refreshing the statistics after an import run", () => {
  test("pushes only when they changed, and a failed push is tried again at the next run", async () => {
    const p = await signedInPage(svc, "pd-refresh@test");
    const d = await publicPageDevice(p, api);
    d.input.logs.push(record(d.clock.now - 7200_000, { yourProwess: 1500 }));
    await d.mod.saveOwnPublicPage({ is_public: true }, null);
    const first = (await storedRow(p.user.id)).stats;

    // A minute later nothing but the time of building differs: nothing is pushed.
    d.clock.now += 60_000;
    assert.equal(await d.mod.refreshPublicStats(), false);
    assert.deepEqual((await storedRow(p.user.id)).stats, first);

    d.input.logs.push(record(d.clock.now - 1000, { yourProwess: 1600 }));
    svc.faults.failNext(1, { status: 500, match: "public_pages" });
    assert.equal(await d.mod.refreshPublicStats(), false);
    assert.equal((await storedRow(p.user.id)).stats.power, 1500);
    assert.equal(await d.mod.refreshPublicStats(), true);
    assert.equal((await storedRow(p.user.id)).stats.power, 1600);
    assert.equal(await d.mod.refreshPublicStats(), false);
  });

  test("a page that is not public is not refreshed", async () => {
    const p = await signedInPage(svc, "pd-private@test");
    const d = await publicPageDevice(p, api);
    await d.mod.saveOwnPublicPage({ bio: "private" }, null);
    d.input.logs.push(record(d.clock.now - 1000));
    assert.equal(await d.mod.refreshPublicStats(), false);
    assert.equal((await storedRow(p.user.id)).stats, null);
  });
});

describe("the index of public pages", () => {
  test("is kept five minutes in memory, stored, and served from storage when the web API fails", async () => {
    const p = await registered("pd-index@test", "IdxI2222BBBB");
    const d = await publicPageDevice(p, api);
    await d.mod.saveOwnPublicPage({ is_public: true, name: "Indexed" }, null);
    const count = () => api.requests.filter((r) => r.path === "/api/public-page-index").length;
    const before = count();

    const first = await d.mod.publicPageIndex();
    assert.ok(first.some((e) => e.id === "IdxI2222BBBB" && e.name === "Indexed"));
    d.clock.now += 299_999;
    assert.deepEqual(await d.mod.publicPageIndex(), first);
    assert.equal(count(), before + 1);

    d.clock.now += 1;
    api.answer("/api/public-page-index", { status: 500 }, { times: 1 });
    assert.deepEqual(await d.mod.publicPageIndex(), first);
    assert.equal(count(), before + 2);
    assert.deepEqual(JSON.parse(d.storage.getItem("toravel.lastPublicPageIndex")), first);

    // A new page load on the same device knows the stored list at once.
    d.mod.resetPublicPagesForTests();
    assert.deepEqual(d.mod.storedPublicPageIndex(), first);
    api.answer("/api/public-page-index", "drop", { times: 1 });
    assert.deepEqual(await d.mod.publicPageIndex(), first);
  });
});
