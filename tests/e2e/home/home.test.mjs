// The home page in both builds: a seeded store (a year of matches, 42 sheets, drills, playtime,
// events and streams from the loopback web API) in three languages at two window sizes, a first
// start with an empty store, the resume rule, the web introduction, the keyboard path from the
// search box to an opened matchup, and the community card's totals from the data service. The pages are the real frame and routes of the events kit
// (its web API address is set before the frame mounts); the data service is a throw-away one.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { startWebApi } from "../../service/webApi.mjs";
import { signedInPage } from "../../service/helpers.mjs";
import { afterFrames, closeContext, launchChromium, refusingContext, serveKit, until } from "../harness.mjs";
import { loadTs } from "../log/loadTs.mjs";
import { emptyStore, homeStore } from "./seedHome.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "home");
const fakeShell = readFileSync(join(here, "..", "fakeShell.js"), "utf8");

// A Wednesday evening in the test's own zone: the browser runs in the same zone as this process.
const NOW = new Date(2026, 4, 20, 21, 30).getTime();
const MIN = 60_000;
const iso = (ms) => new Date(ms).toISOString();

const EVENTS = [
  { id: "cup", title: "Kagurazaka Cup <b>16</b>", kind: "tournament", starts_at: iso(NOW + 3 * 86_400_000), ends_at: null, online: false, region: "東京都", url: "https://example.org/cup", verified_on: "2026-05-18", country: "JP", tz: "Asia/Tokyo" },
  { id: "night", title: "Online night", kind: "meetup", starts_at: iso(NOW + 5 * 86_400_000), ends_at: null, online: true, url: "https://example.org/night", verified_on: "2026-05-18" },
];
const STREAMS = [
  { platform: "twitch", video_id: "s1", channel_id: "c1", channel_title: "grinder", title: "Ranked grind", viewer_count: 40, started_at: iso(NOW - 3_600_000), checked_at: iso(NOW - MIN), lang: "en", watch_url: "https://www.twitch.tv/grinder" },
  { platform: "youtube", video_id: "s2", channel_id: "c2", channel_title: "配信", title: "らんくま 配信中", viewer_count: 120, started_at: iso(NOW - 3_600_000), checked_at: iso(NOW - MIN), lang: "ja" },
];

let svc, api, browser, texts;

// Shared items per build, written by a writer of each build (its requests name its game). Kinds
// without items count 0 and stay off the card; sidesteps have no game and count in TEKKEN 8 only.
const TOTALS = {
  tekken8: { move: 1234, matchup: 1, practice: 0, combo: 2, steps: 1 },
  sf6: { move: 0, matchup: 2, practice: 1, combo: 0, steps: 0 },
};
const TOTAL_KEYS = [["move", "home.totalMoveNotes"], ["matchup", "home.totalMatchupNotes"], ["practice", "home.totalPractice"], ["combo", "home.totalCombos"], ["steps", "home.totalSteps"]];

async function seedCommunity() {
  for (const game of ["tekken8", "sf6"]) {
    const w = await signedInPage(svc, `home-writer-${game}@test`, { game });
    const write = async (table, rows) => {
      const { error } = await w.client.from(table).insert(rows.map((r) => ({ user_id: w.user.id, ...r })));
      assert.equal(error, null, `${table}: ${error?.message}`);
    };
    const prefs = await w.client.from("community_prefs").upsert({ user_id: w.user.id, share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    assert.equal(prefs.error, null, prefs.error?.message);
    const n = TOTALS[game];
    const char = game === "sf6" ? "ryu" : "jin";
    if (n.move) {
      await svc.query(
        "INSERT INTO public.contrib_move_notes (user_id, note_id, wavu_id, char_id, text, lang, game_id) SELECT $1, 'n' || g, 'Jin-1,2', 'jin', 'note ' || g, 'ja', $2 FROM generate_series(1, $3) g",
        [w.user.id, game, n.move],
      );
    }
    const many = (k, row) => Array.from({ length: n[k] }, (_, i) => row(i));
    if (n.matchup) await write("contrib_matchup_notes", many("matchup", (i) => ({ note_id: `m${i}`, char_id: char, text: `matchup ${i}` })));
    if (n.practice) await write("contrib_practice_items", many("practice", (i) => ({ item_id: `p${i}`, name: `drill ${i}`, char_id: char })));
    if (n.combo) await write("contrib_combos", many("combo", (i) => ({ combo_id: `c${i}`, char_id: char, name: `combo ${i}`, recipe: "2MK > 236P" })));
    if (n.steps) await write("contrib_move_steps", many("steps", (i) => ({ wavu_id: `Jin-${i + 1}`, dir_l: "easy" })));
  }
}
const kits = {};

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  api = await startWebApi(svc);
  for (const e of EVENTS) {
    const row = { online: false, beginner_ok: false, spectator_ok: false, ...e, game_id: "sf6" };
    const keys = Object.keys(row);
    await svc.query(`INSERT INTO public.game_events (${keys.join(",")}) VALUES (${keys.map((_, i) => "$" + (i + 1)).join(",")})`, keys.map((k) => row[k]));
  }
  await svc.query("INSERT INTO public.game_events_version (game_id, version) VALUES ('sf6', 4)");
  for (const s of STREAMS) {
    const row = { game_id: "sf6", ...s };
    const keys = Object.keys(row);
    await svc.query(`INSERT INTO public.game_live_streams (${keys.join(",")}) VALUES (${keys.map((_, i) => "$" + (i + 1)).join(",")})`, keys.map((k) => row[k]));
  }
  await seedCommunity();
  api.answer("/api/streams", { body: STREAMS }, { times: Infinity });
  api.answer("/api/events", { body: EVENTS }, { times: Infinity });
  kits.tekken8 = await serveKit("tekken8", join(here, "..", "events", "app"));
  kits.sf6 = await serveKit("sf6", join(here, "..", "events", "app"));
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

/** A page of the kit at `/` with the given store; outside requests are refused and remembered. */
async function open(build, { store, shell = false, width = 1280, height = 800, path = "/", session = {}, service = true, beforeGo = null } = {}) {
  const { context, outside } = await refusingContext(browser, [kits[build].origin, svc.url, api.url], { viewport: { width, height } });
  if (shell) await context.addInitScript({ content: fakeShell.replace("__CONFIG__", JSON.stringify({ label: build === "sf6" ? "sf6" : "main" })) });
  await context.addInitScript(
    ([override, webApi, store, session]) => {
      if (sessionStorage.getItem("home.seeded")) return;
      sessionStorage.setItem("home.seeded", "1");
      if (override) localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem("evkit.webapi", webApi);
      for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
      for (const [k, v] of Object.entries(session)) sessionStorage.setItem(k, v);
    },
    [service ? JSON.stringify({ url: svc.url, anonKey: svc.anonKey }) : "", build === "tekken8" ? api.url : "", store, session],
  );
  const page = await context.newPage();
  await page.clock.setFixedTime(NOW);
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  page.on("dialog", (d) => {
    errors.push("dialog: " + d.message());
    void d.dismiss();
  });
  await beforeGo?.(page);
  await page.goto(kits[build].origin + path);
  return { page, context, errors, outside };
}

/** Fonts loaded and two frames drawn since: the layout the screenshot takes is the settled one. */
async function settle(page) {
  await page.evaluate(() => document.fonts.ready);
  await afterFrames(page, 2);
}

/** Elements whose text runs past their own box: clipped text. */
const clipped = (page) =>
  page.evaluate(() =>
    [...document.querySelectorAll('[data-testid="home-page"] :is(h1, h2, strong, span, small, button, a)')]
      // (a heading kept for screen readers only is clipped to a pixel on purpose)
      .filter((el) => el.children.length === 0 && !el.closest(".trvl-sr-only") && el.scrollWidth > el.clientWidth + 1 && getComputedStyle(el).overflow !== "visible")
      .map((el) => el.textContent),
  );

const sectionOrder = (page) =>
  page.locator('[data-testid="home-page"] [data-testid]').evaluateAll((els) =>
    els.map((e) => e.getAttribute("data-testid")).filter((id) => ["home-intro", "home-streams", "home-sheets", "home-log-section", "home-practice-section", "home-playtime-section", "home-community-section", "home-events", "home-changelog"].includes(id)),
  );

describe("home page with a seeded store", () => {
  for (const build of ["tekken8", "sf6"]) {
    it(`shows every card in order with figures from the store (${build}), in three languages at 1280×800 and 1920×1080`, async () => {
      for (const lang of ["ja", "en", "ko"]) {
        const t = tFor(lang, build);
        const { page, context, errors, outside } = await open(build, { store: homeStore({ game: build, lang, now: NOW }), shell: true });
        await page.locator('[data-testid="home-page"]').waitFor();
        // Streams and events arrive from the loopback feeds; which of them a language lists is the
        // feeds' own rule, the home page only has to show their sections filled.
        // (Korean pages list Korean streams only: the fixture has none, so that section stays empty.)
        await page.locator(lang === "ko" ? '[data-testid="home-streams"]' : '[data-testid="home-streams"] :is(.ev-grid, .ev-hits)').first().waitFor();
        await page.locator('[data-testid="home-events"] [data-testid^="top-events"]').waitFor();
        // The changelog row comes last where the build shows it (always in TEKKEN 8).
        const order = await sectionOrder(page);
        if (build === "tekken8") assert.equal(order.at(-1), "home-changelog");
        assert.deepEqual(order.filter((id) => id !== "home-changelog"), ["home-streams", "home-sheets", "home-log-section", "home-practice-section", "home-playtime-section", "home-community-section", "home-events"]);
        assert.ok(!order.includes("home-changelog") || order.at(-1) === "home-changelog");
        // The recent opponents that still exist, in their order.
        const buttons = page.locator('[data-testid="home-char"] .hm-charname');
        assert.equal(await buttons.count(), 3);
        assert.equal(await page.locator('[data-testid="home-char-buttons"]').getAttribute("data-kind"), "recent");
        assert.match(await page.locator('[data-testid="home-sheets"]').innerText(), new RegExp(t("home.recentOpp")));
        // A few matches were created today; the last seven results show as marks.
        assert.ok(Number(await page.locator('[data-testid="home-log-week"]').innerText()) > 0);
        assert.equal(await page.locator('[data-testid="home-log-recent"] .hm-mark').count(), 7);
        assert.ok(await page.locator('[data-testid="home-practice-strip"] span').count() === 28);
        assert.equal(await page.locator('[data-testid="home-playtime-strip"] span').count(), 28);
        // Outside text stays text.
        assert.equal(await page.locator('[data-testid="top-events"] b').count(), 0);
        // The desktop shell shows no web introduction.
        assert.equal(await page.locator('[data-testid="home-intro"]').count(), 0);
        await settle(page);
        assert.deepEqual(await clipped(page), [], `nothing clipped (${build}, ${lang})`);
        await page.screenshot({ path: join(shots, `home-seeded-${build}-${lang}-1280.png`), fullPage: true });
        await page.setViewportSize({ width: 1920, height: 1080 });
        await settle(page);
        assert.deepEqual(await clipped(page), [], `nothing clipped at 1920 (${build}, ${lang})`);
        await page.screenshot({ path: join(shots, `home-seeded-${build}-${lang}-1920.png`), fullPage: true });
        assert.deepEqual(errors, []);
        assert.deepEqual(outside, []);
        await closeContext(context);
      }
    });
  }
});

describe("home page on a first start", () => {
  for (const build of ["tekken8", "sf6"]) {
    it(`shows the newest roster characters and no figures without records (${build})`, async () => {
      for (const lang of ["ja", "en"]) {
        const t = tFor(lang, build);
        const { page, context, errors } = await open(build, { store: emptyStore({ lang }), shell: true });
        await page.locator('[data-testid="home-page"]').waitFor();
        assert.equal(await page.locator('[data-testid="home-char-buttons"]').getAttribute("data-kind"), "newest");
        assert.match(await page.locator('[data-testid="home-sheets"]').innerText(), new RegExp(t("home.newChars")));
        const names = await page.locator('[data-testid="home-char"] .hm-charname').allInnerTexts();
        assert.deepEqual(names, build === "tekken8" ? ["BOB", "KUNIMITSU", "MIARY ZO", "ARMOR KING", "FAHKUMRAM"] : ["ARJUN", "YASMINE", "INGRID", "ALEX", "C.VIPER"]);
        for (const id of ["home-log-week", "home-log-recent", "home-practice-today", "home-practice-strip", "home-playtime-week", "home-playtime-strip"]) {
          assert.equal(await page.locator(`[data-testid="${id}"]`).count(), 0, id);
        }
        await settle(page);
        await page.screenshot({ path: join(shots, `home-empty-${build}-${lang}.png`), fullPage: true });
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    });
  }
});

describe("community card", () => {
  const TOTAL_RPC = /\/rest\/v1\/rpc\/(community_\w+_total)$/;
  /** The card's totals as [kind, figure, label], in the card's order. */
  const totalsOnCard = (page) =>
    page.locator('[data-testid="home-community-totals"] [data-kind]').evaluateAll((els) => els.map((el) => [el.dataset.kind, el.querySelector("strong").textContent, el.querySelector(".hm-muted").textContent]));
  const expected = (build, lang) => {
    const t = tFor(lang, build);
    return TOTAL_KEYS.filter(([k]) => TOTALS[build][k] > 0).map(([k, key]) => [k, TOTALS[build][k].toLocaleString({ ja: "ja-JP", en: "en-US", ko: "ko-KR" }[lang]), t(key)]);
  };
  /** Counts the page's total requests that have ended (answered or failed), from now on. */
  const endedTotals = (page) => {
    const ended = { n: 0 };
    const one = (r) => TOTAL_RPC.test(new URL(r.url()).pathname) && ended.n++;
    page.on("requestfinished", one);
    page.on("requestfailed", one);
    return ended;
  };

  for (const build of ["tekken8", "sf6"]) {
    it(`shows the totals above 0 in the page language, and the stored ones when the service fails next time (${build})`, async () => {
      const kinds = build === "tekken8" ? 5 : 4;
      for (const lang of ["ja", "en", "ko"]) {
        const asked = [];
        const { page, context, errors, outside } = await open(build, {
          store: homeStore({ game: build, lang, now: NOW, matches: 40 }),
          shell: true,
          beforeGo: (p) =>
            p.on("request", (r) => {
              const m = TOTAL_RPC.exec(new URL(r.url()).pathname);
              if (m) asked.push([m[1], r.postDataJSON() ?? {}]);
            }),
        });
        const card = page.locator('[data-testid="home-community-section"]');
        await card.locator('[data-testid="home-community-totals"]').waitFor();
        const want = expected(build, lang);
        assert.deepEqual(await totalsOnCard(page), want, `${build} ${lang}`);
        // The kinds with text are asked in the page language; Street Fighter 6 asks no sidesteps.
        assert.deepEqual(asked.map(([name]) => name).sort(), ["community_combos_total", "community_matchup_notes_total", "community_notes_total", "community_practice_total", ...(build === "tekken8" ? ["community_move_steps_total"] : [])].sort());
        for (const [name, body] of asked) if (name !== "community_move_steps_total") assert.equal(body.p_lang, lang, name);
        assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.lastCommunityTotals"))), TOTALS[build]);
        await settle(page);
        assert.deepEqual(await clipped(page), [], `nothing clipped (${build}, ${lang})`);
        await card.screenshot({ path: join(shots, `home-community-${build}-${lang}.png`) });
        // The next visit: every total request fails (no answer, or an error answer). The card shows
        // the totals of the last visit, and keeps them once the failures are in.
        await page.route(TOTAL_RPC, (route) => (lang === "en" ? route.fulfill({ status: 503, contentType: "application/json", body: '{"message":"unavailable"}' }) : route.abort("failed")));
        const ended = endedTotals(page);
        await page.reload();
        await card.waitFor();
        await until("the failed total requests", () => ended.n >= kinds);
        await afterFrames(page, 2);
        assert.deepEqual(await totalsOnCard(page), want, `stored totals (${build} ${lang})`);
        assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.lastCommunityTotals"))), TOTALS[build]);
        assert.deepEqual(errors, []);
        assert.deepEqual(outside, []);
        await closeContext(context);
      }
    });
  }

  it("drops the stored totals once the service counts 0 of every kind", async () => {
    const store = { ...homeStore({ game: "tekken8", lang: "en", now: NOW, matches: 40 }), "toravel.lastCommunityTotals": JSON.stringify({ move: 9, matchup: 9, practice: 9, combo: 9, steps: 9 }) };
    let ended;
    const { page, context, errors } = await open("tekken8", {
      store,
      shell: true,
      beforeGo: async (p) => {
        ended = endedTotals(p);
        await p.route(TOTAL_RPC, (route) => route.fulfill({ status: 200, contentType: "application/json", body: "0" }));
      },
    });
    await page.locator('[data-testid="home-community"]').waitFor();
    await until("the total requests", () => ended.n >= 5);
    await page.locator('[data-testid="home-community-totals"]').waitFor({ state: "detached" });
    await afterFrames(page, 2);
    assert.equal(await page.locator('[data-testid="home-community-totals"]').count(), 0);
    assert.deepEqual(JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.lastCommunityTotals"))), { move: 0, matchup: 0, practice: 0, combo: 0, steps: 0 });
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});

describe("resume and keyboard", () => {
  it("replaces the home page with /log written 10 minutes ago, once per window session", async () => {
    const store = homeStore({ game: "tekken8", lang: "en", now: NOW, matches: 40, extraSettings: { lastRoute: { path: "/log", ts: NOW - 10 * MIN } } });
    const { page, context, errors } = await open("tekken8", { store, shell: true, service: false });
    await page.waitForURL((u) => u.pathname === "/log" || u.pathname === "/log/");
    // Back on "/" in the same session: it stays.
    await page.goto(kits.tekken8.origin + "/");
    await page.locator('[data-testid="home-page"]').waitFor();
    assert.equal(new URL(page.url()).pathname, "/");
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("has nothing to resume in a window session that started on another page", async () => {
    const store = homeStore({ game: "tekken8", lang: "en", now: NOW, matches: 40, extraSettings: { lastRoute: { path: "/log", ts: NOW - 10 * MIN } } });
    const { page, context, errors } = await open("tekken8", { store, shell: true, service: false, path: "/settings" });
    await page.locator('[data-testid="settings-page"]').waitFor();
    await page.evaluate(() => {
      history.pushState(null, "", "/");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.locator('[data-testid="home-page"]').waitFor();
    assert.equal(new URL(page.url()).pathname, "/");
    assert.deepEqual(errors, []);
    await closeContext(context);
  });

  it("stays on the home page with /log written 31 minutes ago", async () => {
    const store = homeStore({ game: "tekken8", lang: "en", now: NOW, matches: 40, extraSettings: { lastRoute: { path: "/log", ts: NOW - 31 * MIN } } });
    const { page, context } = await open("tekken8", { store, shell: true, service: false });
    await page.locator('[data-testid="home-page"]').waitFor();
    assert.equal(new URL(page.url()).pathname, "/");
    await closeContext(context);
  });

  for (const build of ["tekken8", "sf6"]) {
    it(`goes from Ctrl+K to an opened matchup with the keyboard alone (${build})`, async () => {
            // Without the data service: a signed-out user of a configured one is in view-only mode, where
      // a key press followed by any store write opens the sign-in gate over the page.
      const { page, context, errors } = await open(build, { store: homeStore({ game: build, lang: "en", now: NOW, matches: 40 }), shell: true, service: false });
      await page.locator('[data-testid="home-page"]').waitFor();
      const input = page.locator('[data-testid="home-search-input"]');
      // Escape on the page itself does nothing.
      await page.keyboard.press("Escape");
      assert.equal(new URL(page.url()).pathname, "/");
      await page.keyboard.press("Control+K");
      assert.equal(await input.evaluate((el) => el === document.activeElement), true);
      const name = build === "tekken8" ? "drag" : "juri";
      await page.keyboard.type(name);
      const results = page.locator('[data-testid="home-search-results"]');
      await results.waitFor();
      assert.match(await results.locator('[data-testid="home-search-all"]').innerText(), new RegExp(name));
      // Escape closes the list, a second one leaves the box.
      await page.keyboard.press("Escape");
      assert.equal(await results.count(), 0);
      await page.keyboard.press("Escape");
      assert.equal(await input.evaluate((el) => el === document.activeElement), false);
      // Ctrl+F selects the text again; typing reopens the list; Enter opens the first character.
      await page.keyboard.press("Control+F");
      assert.equal(await input.evaluate((el) => el.selectionStart === 0 && el.selectionEnd === el.value.length && el === document.activeElement), true);
      await page.keyboard.type(name);
      await results.waitFor();
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowUp");
      await page.keyboard.press("Enter");
      await page.waitForURL((u) => u.pathname.startsWith("/sheet"));
      const q = new URL(page.url()).searchParams;
      assert.equal(q.get("tab"), "opponent");
      const sheets = JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.sheets.v1")));
      const chars = JSON.parse(await page.evaluate(() => localStorage.getItem("toravel.characters.v1")));
      const opp = sheets.find((s) => s.id === q.get("opp"));
      assert.equal(chars.find((c) => c.id === opp.characterId).nameEn, build === "tekken8" ? "Dragunov" : "Juri");
      assert.ok(sheets.some((s) => s.id === q.get("your")));
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }
});

describe("search shortcut under a key-modal dialog", () => {
  for (const build of ["tekken8", "sf6"]) {
    it(`leaves Ctrl+K and Ctrl+F to the open how-to guide, and takes them again once it is closed (${build})`, async () => {
      const { page, context, errors } = await open(build, { store: homeStore({ game: build, lang: "en", now: NOW, matches: 40 }), shell: true, service: false });
      await page.locator('[data-testid="home-page"]').waitFor();
      const input = page.locator('[data-testid="home-search-input"]');
      // Whether the page took the key: the events are kept and read once dispatched, since the page's
      // own handler on the window is added by an effect that can run after this one was added.
      await page.evaluate(() => {
        window.__keys = [];
        addEventListener("keydown", (e) => (e.ctrlKey || e.metaKey) && e.key.length === 1 && window.__keys.push(e));
      });
      const taken = () => page.evaluate(() => window.__keys.map((e) => [(e.metaKey ? "Meta+" : "Control+") + e.key.toLowerCase(), e.defaultPrevented]));
      const focused = () => input.evaluate((el) => el === document.activeElement);
      await page.locator('[data-testid="guide-button"]').click();
      await page.locator('[data-trvl-keymodal="howto"]').waitFor();
      for (const key of ["Control+K", "Control+F", "Meta+K"]) {
        await page.keyboard.press(key);
        assert.equal(await focused(), false, key);
      }
      assert.equal(await page.locator('[data-trvl-keymodal="howto"]').count(), 1);
      await page.keyboard.press("Escape");
      await page.locator('[data-trvl-keymodal="howto"]').waitFor({ state: "detached" });
      await page.keyboard.press("Control+K");
      assert.equal(await focused(), true);
      assert.deepEqual(await taken(), [["Control+k", false], ["Control+f", false], ["Meta+k", false], ["Control+k", true]]);
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  }
});

describe("web introduction", () => {
  it("greets a signed-out website visitor in the wide layout, without links while their addresses are unset", async () => {
    for (const lang of ["ja", "en", "ko"]) {
      const t = tFor(lang, "tekken8");
      const { page, context, errors } = await open("tekken8", { store: emptyStore({ lang }), width: 1280, height: 800 });
      const intro = page.locator('[data-testid="home-intro"]');
      await intro.waitFor();
      assert.deepEqual((await sectionOrder(page))[0], "home-intro");
      assert.match(await intro.innerText(), new RegExp(t("webIntro.scanNote")));
      // The title keeps its line break.
      assert.equal((await intro.locator(".hm-intro-title").innerText()).split("\n").length, 2);
      assert.equal(await page.locator('[data-testid="home-intro-links"]').count(), 0);
      assert.equal(await intro.locator("a").count(), 0);
      await settle(page);
      await page.screenshot({ path: join(shots, `home-intro-tekken8-${lang}.png`), fullPage: true });
      // The narrow layout leaves it out.
      await page.setViewportSize({ width: 420, height: 800 });
      await page.locator('[data-testid="home-intro"]').waitFor({ state: "detached" });
      await settle(page);
      if (lang === "ja") await page.screenshot({ path: join(shots, "home-narrow-tekken8-ja.png"), fullPage: true });
      assert.deepEqual(errors, []);
      await closeContext(context);
    }
  });
});
