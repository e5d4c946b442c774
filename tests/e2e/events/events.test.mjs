// /events, /streams, the header's live-streams panel and notice bell, and the home sections, in both
// builds: against the data service's tables in the real database (the web API unset), and against
// our loopback web API with good answers, non-array answers, a missing game header and a 500.
// Screenshots in three languages are kept in test-output/events/.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { startWebApi } from "../../service/webApi.mjs";
import { closeContext, launchChromium, refusingContext, serveKit } from "../harness.mjs";
import { loadTs } from "../log/loadTs.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "test-output"), "events");
const fakeShell = (await import("node:fs")).readFileSync(join(here, "..", "fakeShell.js"), "utf8");

// A Wednesday, noon in Tokyo.
const NOW = Date.parse("2026-05-20T03:00:00Z");
const ago = (ms) => new Date(NOW - ms).toISOString();

const EVENTS = [
  { id: "kagura", title: "Kagurazaka.15", kind: "tournament", starts_at: "2026-05-20T11:00:00+09:00", ends_at: "2026-05-20T20:00:00+09:00", online: false, region: "東京都", venue: "神楽坂ホール", fee: "1,000円", deadline: "5/19", beginner_ok: true, spectator_ok: true, url: "https://www.tonamel.com/competition/kagura15", note: "当日受付あり", verified_on: "2026-05-18", country: "JP", tz: "Asia/Tokyo", source: "tonamel", organizer_country: "Japan" },
  { id: "online", title: "オンライン交流会 Vol.12", kind: "meetup", starts_at: "2026-05-23T21:00:00+09:00", ends_at: null, online: true, url: "https://tonamel.com/competition/vol12", verified_on: "2026-05-18", source: "tonamel" },
  { id: "patch", title: "Ver.2.05 アップデート", kind: "update", starts_at: "2026-05-27", ends_at: null, online: false, url: "https://example.org/patch", verified_on: "2026-05-18" },
  { id: "bac", title: "Battle Arena Championship 2026", kind: "tournament", starts_at: "2026-06-12T10:00:00-07:00", ends_at: null, online: false, region: "Las Vegas", url: "https://www.start.gg/tournament/bac-2026", verified_on: "2026-05-17", country: "US", tz: "America/Los_Angeles", source: "startgg" },
  { id: "script", title: "<img src=x onerror=alert(1)> Night", kind: "party", starts_at: "2026-05-21T19:00:00+09:00", ends_at: null, online: false, region: "大阪府", url: "javascript:alert(1)", verified_on: "2026-05-18", country: "JP" },
  { id: "ended", title: "Old Cup 3", kind: "tournament", starts_at: "2026-05-10T10:00:00+09:00", ends_at: "2026-05-10T18:00:00+09:00", online: false, url: "https://example.org/old", verified_on: "2026-05-01", country: "JP" },
];
const UPCOMING_ALL = ["kagura", "script", "online", "patch", "bac"];
const UPCOMING_JP = ["kagura", "script", "online", "patch"];

const STREAMS = [
  { platform: "youtube", video_id: "s1", channel_id: "c1", channel_title: "かぐら配信", title: "KAGURAZAKA #15 本戦 らいぶ", viewer_count: 1234, started_at: ago(2 * 3_600_000), checked_at: ago(60_000), lang: "ja", watch_url: null, thumbnail_url: null, channel_icon_url: null },
  { platform: "chzzk", video_id: "s2", channel_id: "c2", channel_title: "철권방송", title: "철권 랭크전", viewer_count: 88, started_at: ago(30 * 60_000), checked_at: ago(120_000), lang: null, watch_url: "https://chzzk.naver.com/live/c2" },
  { platform: "twitch", video_id: "s3", channel_id: "c3", channel_title: "grinder", title: "Ranked grind", viewer_count: 40, started_at: ago(3_600_000), checked_at: ago(60_000), lang: "en", watch_url: "https://www.twitch.tv/grinder" },
  { platform: "youtube", video_id: "stale", channel_id: "c4", channel_title: "ふるい", title: "らんくま 配信中", viewer_count: 500, started_at: ago(3_600_000), checked_at: ago(26 * 60_000), lang: "ja" },
  { platform: "youtube", video_id: "bad", channel_id: "c5", channel_title: "あやしい", title: "<b>x</b> らんくま", viewer_count: 3, started_at: null, checked_at: ago(60_000), lang: "ja", watch_url: "javascript:alert(1)", thumbnail_url: "javascript:alert(1)", channel_icon_url: "file:///etc/passwd" },
  { platform: "youtube", video_id: "old", channel_id: "c6", channel_title: "むかし", title: "七時間前 らんくま", viewer_count: 9, checked_at: ago(7 * 3_600_000), lang: "ja" },
  { platform: "notice", video_id: "n1", channel_id: "toravel", channel_title: "お知らせ", title: "お知らせ", checked_at: ago(0) },
  { platform: "youtube", video_id: "update", channel_id: "toravel", channel_title: "toravel", title: "update", checked_at: ago(0) },
];

let svc, api, browser, texts;
const kits = {};

async function seedTables() {
  const cols = Object.keys(EVENTS[0]);
  const insert = async (table, rows, extra = {}) => {
    for (const r of rows) {
      const row = { ...Object.fromEntries(cols.map((c) => [c, null])), online: false, beginner_ok: false, spectator_ok: false, ...r, ...extra };
      const keys = Object.keys(row);
      await svc.query(`INSERT INTO public.${table} (${keys.join(",")}) VALUES (${keys.map((_, i) => "$" + (i + 1)).join(",")})`, keys.map((k) => row[k]));
    }
  };
  await insert("tekken_events", EVENTS);
  await insert("game_events", EVENTS, { game_id: "sf6" });
  await svc.query("INSERT INTO public.tekken_events_version (id, version) VALUES (1, 7)");
  await svc.query("INSERT INTO public.game_events_version (game_id, version) VALUES ('sf6', 4)");
  for (const s of STREAMS) {
    const row = { game_id: "sf6", ...s };
    const keys = Object.keys(row);
    await svc.query(`INSERT INTO public.game_live_streams (${keys.join(",")}) VALUES (${keys.map((_, i) => "$" + (i + 1)).join(",")})`, keys.map((k) => row[k]));
  }
}

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  api = await startWebApi(svc);
  await seedTables();
  kits.tekken8 = await serveKit("tekken8", join(here, "app"));
  kits.sf6 = await serveKit("sf6", join(here, "app"));
  browser = await launchChromium();
  texts = await loadTs("lib/texts/texts.ts");
});
after(async () => {
  await browser?.close();
  await kits.tekken8?.close();
  await kits.sf6?.close();
  await api?.close();
  await svc?.stop();
});

const tFor = (lang, build) => (key) => texts.lookupText(key, lang, build);

/** A page of the kit in `build`; outside requests are refused and remembered. */
async function open(build, path, { lang = "ja", webApi = false, store = {}, shell = false, width = 1280, height = 900, watchHighlight = false } = {}) {
  const { context, outside } = await refusingContext(browser, [kits[build].origin, svc.url, api.url], { viewport: { width, height } });
  if (shell) await context.addInitScript({ content: fakeShell.replace("__CONFIG__", JSON.stringify({ label: build === "sf6" ? "sf6" : "main" })) });
  await context.addInitScript(
    ([override, lang, webApi, store]) => {
      if (sessionStorage.getItem("evkit.seeded")) return;
      sessionStorage.setItem("evkit.seeded", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, guideSeen: true }));
      localStorage.setItem("toravel.guideAuto", "done");
      if (webApi) localStorage.setItem("evkit.webapi", webApi);
      for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), lang, webApi ? api.url : "", store],
  );
  if (watchHighlight) {
    await context.addInitScript(() => {
      window.__highlighted = [];
      new MutationObserver((records) => {
        for (const r of records) {
          const el = r.target;
          if (el.classList?.contains("ev-highlight")) window.__highlighted.push(el.getAttribute("data-event-id"));
        }
      }).observe(document, { subtree: true, attributes: true, attributeFilter: ["class"] });
    });
  }
  const page = await context.newPage();
  await page.clock.setFixedTime(NOW);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("dialog", (d) => {
    errors.push("dialog: " + d.message());
    void d.dismiss();
  });
  await page.goto(kits[build].origin + path);
  return { page, context, errors, outside };
}

const cardIds = (page) => page.locator('[data-testid="event-card"]').evaluateAll((els) => els.map((e) => e.getAttribute("data-event-id")));

async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForTimeout(150);
}

async function waitForCards(page, n) {
  await page.waitForFunction((count) => document.querySelectorAll('[data-testid="event-card"]').length === count, n);
}

for (const build of ["tekken8", "sf6"]) {
  describe(`events of the ${build} build from the data service's table`, () => {
    it("lists the upcoming events of the interface language's area, outside text as text, in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const { page, context, errors } = await open(build, "/events", { lang });
        const want = lang === "ja" ? UPCOMING_JP : UPCOMING_ALL;
        await waitForCards(page, want.length);
        assert.deepEqual(await cardIds(page), want, lang);
        const kagura = page.locator('[data-event-id="kagura"]');
        const facts = await kagura.locator(".ev-facts").innerText();
        assert.equal(facts, ["東京都", "神楽坂ホール", texts.fill(t("events.fee"), { v: "1,000円" }), texts.fill(t("events.deadline"), { d: "5/19" })].join(" ・ "));
        assert.equal(await kagura.locator(".ev-host").innerText(), "tonamel.com →");
        assert.equal(await kagura.locator("a").first().getAttribute("href"), "https://www.tonamel.com/competition/kagura15");
        // A javascript: address is no link, and a title with markup stays text.
        const script = page.locator('[data-event-id="script"]');
        assert.equal(await script.locator("a").count(), 0);
        assert.equal(await script.locator('[data-testid="event-title"]').innerText(), "<img src=x onerror=alert(1)> Night");
        assert.equal(await page.locator('[data-testid="events-list"] img').count(), 0);
        assert.equal(await script.locator(".ev-kind").innerText(), t("events.kindMeetup"));
        // A bare date shows no time.
        assert.doesNotMatch(await page.locator('[data-event-id="patch"] .ev-when').innerText(), /\d:\d\d/);
        await settle(page);
        await page.screenshot({ path: join(shots, `events-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });

    it("filters by kind through the address, keeps the named event in view and highlighted, and stores area and format", async () => {
      const { page, context, errors } = await open(build, "/events?kind=tournament&event=bac", { watchHighlight: true });
      await waitForCards(page, 2);
      assert.deepEqual(await cardIds(page), ["kagura", "bac"]);
      // The highlight may come and go between two looks on a busy machine: the page records it.
      await page.waitForFunction(() => window.__highlighted.includes("bac"));
      await page.waitForFunction(() => !document.querySelector(".ev-highlight"));
      assert.deepEqual(await page.evaluate(() => window.__highlighted), ["bac"]);
      await page.locator('[data-testid="events-kind"] [data-value="all"]').click();
      await page.waitForFunction(() => !location.search.includes("kind="));
      await page.locator('[data-testid="events-area"] [data-value="abroad"]').click();
      await page.locator('[data-testid="events-format"] [data-value="offline"]').click();
      await waitForCards(page, 1);
      assert.deepEqual(await cardIds(page), ["bac"]);
      const settings = JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.settings.v1")));
      assert.equal(settings.eventsArea, "abroad");
      assert.equal(settings.eventsFormat, "offline");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });

    it("marks an event interested with its days left, and keeps the mark as a record with a tombstone when removed", async () => {
      const { page, context } = await open(build, "/events");
      await waitForCards(page, UPCOMING_JP.length);
      const online = page.locator('[data-event-id="online"]');
      await online.locator('[data-testid="attend"]').click();
      assert.equal(await online.locator('[data-testid="attend"]').innerText(), "✓ 興味あり");
      assert.equal(await online.locator(".ev-left").innerText(), "あと3日");
      const kagura = page.locator('[data-event-id="kagura"]');
      await kagura.locator('[data-testid="attend"]').click();
      assert.equal(await kagura.locator(".ev-left").innerText(), "今日");
      await kagura.locator('[data-testid="attend"]').click();
      const marks = await page.evaluate(() => [JSON.parse(localStorage.getItem("toravel.events.attend.v1")), JSON.parse(localStorage.getItem("toravel.events.attend.deleted.v1")).map((x) => x.id)]);
      assert.deepEqual(Object.keys(marks[0]), ["online"]);
      assert.deepEqual(marks[1], ["kagura"]);
      await closeContext(context);
    });

    it("creates one notice for Japan-area events new since the last check, shown in the bell, in three languages", async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const store = {
          "toravel.events.seen.v1": JSON.stringify(["kagura"]),
          "toravel.notices.v1": JSON.stringify([{ id: "recap-2026-04", kind: "recap", group: "you", createdAt: "2026-05-01T00:00:00.000Z", month: "2026-04", readAt: "2026-05-02T00:00:00.000Z" }]),
        };
        const { page, context, errors } = await open(build, "/events", { lang, store });
        await waitForCards(page, lang === "ja" ? UPCOMING_JP.length : UPCOMING_ALL.length);
        if (lang !== "ja") {
          // Only the Japanese interface gets event notices.
          await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.events.seen.v1")).length === 4);
          assert.equal(await page.locator('[data-testid="bell-count"]').count(), 0);
        } else {
          await page.locator('[data-testid="bell-count"]').waitFor();
          assert.equal(await page.locator('[data-testid="bell-count"]').innerText(), "1");
        }
        await page.locator('[data-testid="tool-bell"]').click();
        await page.locator('[data-testid="bell-panel"]').waitFor();
        if (lang === "ja") {
          const first = page.locator('[data-testid="notice"]').first();
          assert.equal(await first.locator(".ev-nhead").innerText(), texts.fill(t("notice.eventsTitle"), { n: 3 }));
          assert.equal(await first.locator('[data-testid="notice-event"]').count(), 3);
        }
        assert.equal(await page.locator('[data-notice-id="recap-2026-04"] .ev-nhead').innerText(), texts.fill(t("notice.recapTitle"), { month: new Date(2026, 3, 1).toLocaleDateString(texts.LOCALE_TAGS[lang], { year: "numeric", month: "long" }) }));
        await settle(page);
        await page.screenshot({ path: join(shots, `bell-${build}-${lang}.png`) });
        if (lang === "ja") {
          await page.locator('[data-testid="notice-event"] a').first().click();
          await page.waitForFunction(() => location.search.startsWith("?event="));
          await page.waitForFunction(() => !document.querySelector('[data-testid="bell-count"]'));
          const reads = JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.events.noticeRead.v1")));
          assert.equal(Object.keys(reads).length, 3);
        }
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });
  });
}

describe("events through the web API", () => {
  const apiEvent = { id: "api1", title: "API Cup 21", kind: "tournament", startsAt: "2026-05-22T13:00:00+09:00", endsAt: null, online: false, url: "https://example.org/api1", verifiedOn: "2026-05-19", country: "JP" };

  it("shows the web API's list, asked with the published version, in the TEKKEN 8 build", async () => {
    api.reset();
    api.answer("/api/events", { body: [apiEvent] });
    const { page, context } = await open("tekken8", "/events", { webApi: true });
    await waitForCards(page, 1);
    assert.deepEqual(await cardIds(page), ["api1"]);
    const asked = api.requests.filter((r) => r.path === "/api/events");
    assert.deepEqual(asked.map((r) => r.query), [{ v: "7" }]);
    await closeContext(context);
  });

  for (const [name, answer, build] of [
    ["a non-array answer", { body: { events: [apiEvent] } }, "tekken8"],
    ["a 500", { status: 500, body: { error: "down" } }, "tekken8"],
    ["bad JSON", { raw: "[{" }, "tekken8"],
    ["an answer without the game header", { body: [apiEvent] }, "sf6"],
    ["another game's answer", { body: [apiEvent], headers: { "x-toravel-game": "tekken8" } }, "sf6"],
  ]) {
    it(`falls back on the table after ${name} (${build})`, async () => {
      api.reset();
      api.answer("/api/events", answer);
      const { page, context, errors } = await open(build, "/events", { webApi: true });
      await waitForCards(page, UPCOMING_JP.length);
      assert.deepEqual(await cardIds(page), UPCOMING_JP);
      assert.ok(api.requests.some((r) => r.path === "/api/events"));
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }

  it("takes the Street Fighter 6 answer that names its game", async () => {
    api.reset();
    api.answer("/api/events", { body: [apiEvent], headers: { "x-toravel-game": "sf6" } });
    const { page, context } = await open("sf6", "/events", { webApi: true });
    await waitForCards(page, 1);
    assert.deepEqual(await cardIds(page), ["api1"]);
    assert.deepEqual(api.requests.filter((r) => r.path === "/api/events").map((r) => r.query), [{ game: "sf6", v: "4" }]);
    await closeContext(context);
  });
});

const titles = (page) => page.locator('[data-testid="streams-list"] [data-testid="stream-title"]').allInnerTexts();

describe("live streams", () => {
  for (const build of ["tekken8", "sf6"]) {
    it(`lists fresh and stale streams, never the dropped, notice or marker rows, with the running event's hit card (${build}), in three languages`, async () => {
      api.reset();
      // The TEKKEN 8 build has no table for streams: its list comes from the web API.
      api.answer("/api/streams", { body: STREAMS, headers: { "x-events-version": "7", ...(build === "sf6" ? { "x-toravel-game": "sf6" } : {}) } });
      api.answer("/api/events", { body: EVENTS });
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        // The events come from the cache: the hits do not wait on the event list's own fetch.
        const { page, context, errors } = await open(build, "/streams?lang=all", { lang, webApi: build === "tekken8", store: { "toravel.events.v1": JSON.stringify(EVENTS) } });
        await page.locator('[data-testid="streams-list"]').waitFor();
        assert.deepEqual(await titles(page), ["KAGURAZAKA #15 本戦 らいぶ", "らんくま 配信中", "철권 랭크전", "Ranked grind", "<b>x</b> らんくま"]);
        const stale = page.locator(".ev-scard", { hasText: "らんくま 配信中" });
        assert.equal(await stale.locator(".ev-live").innerText(), texts.fill(t("streams.stale"), { t: texts.fill(t("streams.minsAgo"), { m: 26 }) }));
        assert.equal(await stale.locator(".ev-viewers").count(), 0);
        assert.equal(await page.locator(".ev-scard", { hasText: "KAGURAZAKA" }).locator(".ev-viewers").innerText(), texts.fill(t("streams.viewers"), { n: (1234).toLocaleString(texts.LOCALE_TAGS[lang]) }));
        // javascript: is never a link.
        assert.equal(await page.locator("span.ev-scard", { hasText: "<b>x</b>" }).count(), 1);
        assert.equal(await page.locator('[data-testid="streams-list"] b').count(), 0);
        // Pictures too come only from web addresses: none for that card, a grey circle for its channel.
        assert.equal(await page.locator("span.ev-scard", { hasText: "<b>x</b>" }).locator("img").count(), 0);
        assert.equal(await page.locator("span.ev-scard", { hasText: "<b>x</b>" }).locator(".ev-chicon-none").count(), 1);
        if (lang !== "ko") {
          // The hit card: Japanese streams in the Japanese interface, all streams in English.
          const hit = page.locator('[data-testid="hit-card"]');
          await hit.waitFor();
          assert.equal(await hit.locator(".ev-hittitle").innerText(), "Kagurazaka.15");
        }
        await settle(page);
        await page.screenshot({ path: join(shots, `streams-${build}-${lang}.png`), fullPage: true });
        // The header panel: the red dot for the hit, the badge for fresh streams of the language outside it.
        await page.locator('[data-testid="tool-streams"]').click();
        await page.locator('[data-testid="streams-panel"]').waitFor();
        const badge = { ja: "1", en: "3", ko: "1" }[lang];
        assert.equal(await page.locator('[data-testid="streams-badge"]').innerText(), badge);
        await settle(page);
        await page.screenshot({ path: join(shots, `streams-panel-${build}-${lang}.png`) });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });
  }

  it("narrows by language through the address and buttons, and sorts by newest", async () => {
    api.reset();
    api.answer("/api/streams", { body: STREAMS });
    const { page, context } = await open("tekken8", "/streams", { webApi: true });
    await page.locator('[data-testid="streams-list"]').waitFor();
    assert.deepEqual(await titles(page), ["KAGURAZAKA #15 本戦 らいぶ", "らんくま 配信中", "<b>x</b> らんくま"]);
    await page.locator('[data-testid="streams-lang"] [data-value="ko"]').click();
    await page.waitForFunction(() => location.search === "?lang=ja%2Cko" || location.search === "?lang=ja,ko");
    await page.locator('[data-testid="streams-lang"] [data-value="ja"]').click();
    await page.locator('[data-testid="streams-sort"] [data-value="newest"]').click();
    await page.waitForFunction(() => new URLSearchParams(location.search).get("sort") === "newest");
    assert.deepEqual(await titles(page), ["철권 랭크전"]);
    // The last language cannot be removed.
    await page.locator('[data-testid="streams-lang"] [data-value="ko"]').click();
    assert.deepEqual(await titles(page), ["철권 랭크전"]);
    await closeContext(context);
  });

  it("says there are none when the TEKKEN 8 build has no web API", async () => {
    const { page, context } = await open("tekken8", "/streams", { lang: "en" });
    await page.locator('[data-testid="streams-empty"]').waitFor();
    assert.equal(await page.locator('[data-testid="streams-empty"]').innerText(), tFor("en", "tekken8")("streams.empty"));
    await closeContext(context);
  });

  it("sends the view ping once per Japan date however often /streams opens, inside the shell", async () => {
    api.reset();
    api.answer("/api/streams", { body: STREAMS });
    const { page, context } = await open("tekken8", "/streams", { webApi: true, shell: true });
    await page.locator('[data-testid="streams-list"]').waitFor();
    for (let i = 0; i < 2; i++) {
      await page.reload();
      await page.locator('[data-testid="streams-list"]').waitFor();
    }
    await page.waitForFunction(() => localStorage.getItem("toravel.lastStreamsViewPing") === "2026-05-20");
    const deadline = Date.now() + 60_000;
    while (!api.pings.length && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
    assert.equal(api.pings.filter((p) => p.kind === "view").length, 1);
    assert.match(api.pings[0].id, /^.{8}$/);
    await closeContext(context);
  });

  it("shows the home sections: interested events first, then the hit card and the top streams", async () => {
    api.reset();
    api.answer("/api/streams", { body: STREAMS });
    api.answer("/api/events", { body: EVENTS });
    const store = { "toravel.events.attend.v1": JSON.stringify({ patch: "2026-05-19T00:00:00.000Z" }), "toravel.events.v1": JSON.stringify(EVENTS) };
    for (const lang of ["ja", "en", "ko"]) {
      const { page, context, errors } = await open("tekken8", "/kit-home", { lang, webApi: true, store });
      await page.locator('[data-testid="top-events"]').waitFor();
      const rows = await page.locator('[data-testid="top-events"] li').allInnerTexts();
      assert.match(rows[0], /Ver\.2\.05/);
      // The interested one, then up to four others of the area: Japan in the Japanese interface.
      assert.equal(rows.length, lang === "ja" ? 4 : 5);
      await page.locator('[data-testid="home-streams"] [data-testid="hit-card"]').first().waitFor({ state: lang === "ko" ? "detached" : "visible" });
      await settle(page);
      await page.screenshot({ path: join(shots, `home-sections-tekken8-${lang}.png`), fullPage: true });
      assert.deepEqual(errors, []);
      await closeContext(context);
    }
  });
});
