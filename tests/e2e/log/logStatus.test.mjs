// The log's status lines and the public-page marks, in both builds of the test application against
// the real data service and our loopback web API: the TEKKEN 8 line with the next ten-minute fetch
// (for a signed-in user with a registered id), the Street Fighter 6 line while the battle log fails,
// the people icon of an opponent whose public page the index lists (on /log and /log/player), and
// the public pages of /search. Screenshots in Japanese and English go to build/test-output/log/.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { signedInPage } from "../../service/helpers.mjs";
import { startWebApi } from "../../service/webApi.mjs";
import { afterFrames, launchChromium, newContext } from "../harness.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";
import { loadTs, shotDir } from "./loadTs.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const fakeShell = readFileSync(join(here, "..", "fakeShell.js"), "utf8");
const shots = shotDir();

const MIN = 60_000;
const TEN_MIN = 10 * MIN;
/** The TEKKEN id the n-th user registers. */
const myId = (n) => `MEME${String(n).padStart(4, "0")}MEME`;
const LISTED = "OPPO1111OPPO";
const NAMELESS = "NAME3333LESS";
const UNLISTED = "NOPE2222NOPE";
const INDEX = [
  { id: LISTED, name: "Foe page" },
  { id: NAMELESS, name: "" },
];

let svc, api, browser, texts, apps;
let users = 0;
before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  api = await startWebApi(svc);
  api.answer("/api/public-page-index", { body: INDEX }, { times: Infinity });
  const [tk8, sf6] = await Promise.all([servePagesApp("tekken8", ["log", "log/player", "search"]), servePagesApp("sf6", ["log", "log/player", "search"])]);
  apps = { tekken8: tk8, sf6 };
  browser = await launchChromium();
  texts = await loadTs("lib/texts/texts.ts");
});
after(async () => {
  await browser?.close();
  await apps?.tekken8?.close();
  await apps?.sf6?.close();
  await api?.close();
  await svc?.stop();
});

const iso = (ms) => new Date(ms).toISOString();
const CHARS = {
  tekken8: [
    { id: "c-jin", gameId: "tekken8", name: "仁", nameEn: "Jin" },
    { id: "c-kaz", gameId: "tekken8", name: "一八", nameEn: "Kazuya" },
  ],
  sf6: [
    { id: "c-ryu", gameId: "sf6", name: "リュウ", nameEn: "Ryu" },
    { id: "c-ken", gameId: "sf6", name: "ケン", nameEn: "Ken" },
  ],
};
/** Three records: against an opponent with a listed public page, one without, and one known by name only. */
function records(build, now) {
  const [mine, theirs] = CHARS[build].map((c) => c.id);
  const rec = (id, minAgo, over) => ({ id, gameId: build, source: "auto", onlineMode: "ranked", yourCharId: mine, oppCharId: theirs, games: ["win", "loss", "win"], result: "win", createdAt: iso(now - minAgo * MIN), ...over });
  return [
    rec("r1", 30, { oppTekkenId: LISTED, oppName: "Foe" }),
    rec("r2", 40, { oppTekkenId: UNLISTED, oppName: "Stranger" }),
    rec("r3", 50, { oppName: "Just a name" }),
  ];
}

/**
 * A page of the test application on a clock started at `at`: a new user signed in, with
 * a TEKKEN id of their own registered in TEKKEN 8 unless `registered` is false; in Street Fighter 6 the battle-log link on, failing
 * since `failedAt` when given.
 */
async function open(build, path, { lang = "ja", at, registered = true, failedAt = null, width = 1100 } = {}) {
  // A user of its own for every page: the frame keeps settings in the user's cloud copy, and a
  // TEKKEN id has one owner.
  const n = ++users;
  const user = await signedInPage(svc, `status${n}@test`);
  registered = registered ? myId(n) : null;
  if (registered) {
    // Registered in the service too, so the frame's own check of the id agrees.
    const { error } = await user.client.from("wavu_players").upsert({ user_id: user.user.id, tekken_id: registered }, { onConflict: "user_id" });
    assert.equal(error, null);
  }
  const context = await newContext(browser, { viewport: { width, height: 900 } });
  const host = new URL(svc.url).host;
  const s = await svc.users.signIn(user.user.id);
  await context.addInitScript({ content: fakeShell.replace("__CONFIG__", JSON.stringify({ label: build === "sf6" ? "sf6" : "main" })) });
  const settings = { lang, currentGameId: build, residencyIntroSeenV1: true, ...(build === "sf6" ? { sf6BbcSid: "123456789", sf6BbcEnabled: true, ...(failedAt ? { sf6BbcErrorAt: iso(failedAt) } : {}) } : {}) };
  await context.addInitScript(
    ([override, authKey, session, webApi, uid, registered, settings, chars, logs, build]) => {
      if (sessionStorage.getItem("ls.init")) return;
      sessionStorage.setItem("ls.init", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem("pp.webapi", webApi);
      localStorage.setItem(authKey, session);
      localStorage.setItem("toravel.settings.v1", JSON.stringify(settings));
      localStorage.setItem("toravel.games.v1", JSON.stringify([{ id: build, name: build, slug: build }]));
      localStorage.setItem("toravel.wavu.registered.v1", JSON.stringify({ uid, id: registered }));
      localStorage.setItem("toravel.characters.v1", JSON.stringify(chars));
      localStorage.setItem("toravel.matchlogs.v1", JSON.stringify(logs));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), api.url, user.user.id, registered, settings, CHARS[build], records(build, at), build],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  // The page's clock starts at `at` and runs on at the real pace: the next fetch time is known.
  await page.clock.install({ time: at });
  await page.goto(apps[build].origin + path);
  return { page, context, errors, registered };
}

/** A screenshot once the web fonts of every drawn glyph have arrived. */
async function shoot(page, name, section = null) {
  await page.evaluate(async () => {
    const text = document.body.innerText;
    const faces = ["Noto Sans JP Variable", "Noto Sans KR Variable"].flatMap((f) => [`16px "${f}"`, `bold 16px "${f}"`]);
    await Promise.all(faces.map((face) => document.fonts.load(face, text)));
    await document.fonts.ready;
  });
  // The glyphs of the arrived pieces are drawn on the next frames.
  await afterFrames(page, 3);
  if (!section) return page.screenshot({ path: join(shots, name), fullPage: true });
  // The section at the top of the window, clear of the frame's floating dock at the bottom.
  await page.locator(section).evaluate((el) => el.scrollIntoView({ block: "start" }));
  await page.locator(section).screenshot({ path: join(shots, name) });
}

// Three minutes into the current ten-minute slot: the next fetch is the slot's end, whatever the
// test's own pace.
const slotStart = () => Math.floor(Date.now() / TEN_MIN) * TEN_MIN;
const hhmm = (page, ms, lang) => page.evaluate(([ms, tag]) => new Date(ms).toLocaleTimeString(tag, { hour: "2-digit", minute: "2-digit", hour12: false }), [ms, texts.LOCALE_TAGS[lang]]);

describe("the TEKKEN 8 build", () => {
  for (const lang of ["ja", "en"]) {
    test(`/log shows the next name fetch and marks the opponent whose public page is listed (${lang})`, async () => {
      const slot = slotStart();
      const at = slot + 3 * MIN;
      const { page, context, errors, registered } = await open("tekken8", "/log", { lang, at });
      const line = page.locator('[data-testid="wavu-next"]');
      await line.waitFor();
      const want = texts.fill(texts.lookupText("logpage.wavuNext", lang), { at: await hhmm(page, slot + TEN_MIN, lang) });
      assert.equal(await line.innerText(), want);
      const link = line.locator("a");
      assert.equal(await link.innerText(), "Wavu Wank");
      assert.equal(await link.getAttribute("href"), `https://wank.wavu.wiki/player/${registered}`);

      const rows = page.locator('[data-testid="recent"] [data-testid="log-row"]');
      await page.waitForSelector('[data-testid="player-public-page"]');
      const marks = await rows.evaluateAll((els) => els.map((el) => [el.getAttribute("data-id"), el.querySelector('[data-testid="player-public-page"]')?.getAttribute("href") ?? null]));
      assert.deepEqual(marks, [["r1", `/u/?id=${LISTED}`], ["r2", null], ["r3", null]]);
      const mark = rows.first().locator('[data-testid="player-public-page"]');
      assert.equal(await mark.getAttribute("title"), texts.lookupText("mypage.toravelPage", lang));
      await shoot(page, `log-status-tekken8-${lang}.png`, '[data-testid="recent"]');

      // The icon opens the public page, not the record.
      await mark.click();
      await page.waitForURL((u) => u.pathname.replace(/\/$/, "") === "/u" && u.searchParams.get("id") === LISTED);
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("/log has no fetch line without a registered id", async () => {
    const { page, context, errors } = await open("tekken8", "/log", { at: Date.now(), registered: false });
    await page.waitForSelector('[data-testid="recent"] [data-testid="log-row"]');
    await page.waitForSelector('[data-testid="wavu-credit"]');
    assert.equal(await page.locator('[data-testid="wavu-next"]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("/log/player links a listed opponent's public page and no other", async () => {
    const { page, context, errors } = await open("tekken8", `/log/player?id=${LISTED}`, { at: Date.now() });
    const link = page.locator('[data-testid="player-public-page"]');
    await link.waitFor();
    assert.equal(await link.innerText(), texts.lookupText("mypage.toravelPage", "ja"));
    assert.equal(await link.getAttribute("href"), `/u/?id=${LISTED}`);
    await shoot(page, "log-player-public-page-tekken8-ja.png");
    await page.goto(apps.tekken8.origin + `/log/player?id=${UNLISTED}`);
    await page.waitForSelector('[data-testid="player-summary"]');
    await page.waitForFunction(() => localStorage.getItem("toravel.lastPublicPageIndex") !== null);
    assert.equal(await page.locator('[data-testid="player-public-page"]').count(), 0);
    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const lang of ["ja", "en"]) {
    test(`/search lists the public pages the query names (${lang})`, async () => {
      const { page, context, errors } = await open("tekken8", "/search/?q=foe", { lang, at: Date.now() });
      const section = page.locator('[data-testid="search-pages"]');
      await section.waitFor();
      await page.waitForSelector('[data-testid="search-page-hit"]');
      assert.equal(await section.locator("h2").innerText(), texts.lookupText("search.pages", lang));
      const hits = () => section.locator('[data-testid="search-page-hit"]').evaluateAll((els) => els.map((a) => [a.textContent, a.getAttribute("href")]));
      assert.deepEqual(await hits(), [["Foe page", `/u/?id=${LISTED}`]]);
      await shoot(page, `search-pages-tekken8-${lang}.png`);
      // A typed 12-character id finds the page by its id; a nameless one is named for what it is.
      await page.fill('[data-testid="search-input"]', NAMELESS.toLowerCase());
      await page.press('[data-testid="search-input"]', "Enter");
      await page.waitForFunction((id) => document.querySelector('[data-testid="search-page-hit"]')?.getAttribute("href") === `/u/?id=${id}`, NAMELESS);
      assert.deepEqual(await hits(), [[texts.lookupText("mypage.toravelPage", lang), `/u/?id=${NAMELESS}`]]);
      await page.fill('[data-testid="search-input"]', "nothing like it");
      await page.press('[data-testid="search-input"]', "Enter");
      await page.waitForFunction(() => !document.querySelector('[data-testid="search-page-hit"]'));
      assert.equal(await section.locator(".sp-hint").innerText(), texts.lookupText("search.none", lang));
      assert.deepEqual(errors, []);
      await context.close();
    });
  }
});

describe("the Street Fighter 6 build", () => {
  for (const lang of ["ja", "en"]) {
    test(`/log says since when the battle log fails and links the sign-in section (${lang})`, async () => {
      const at = Date.now();
      const failedAt = at - 25 * MIN;
      const { page, context, errors } = await open("sf6", "/log", { lang, at, failedAt });
      const line = page.locator('[data-testid="bbc-error"]');
      await line.waitFor();
      const when = await page.evaluate(([ms, tag]) => new Date(ms).toLocaleString(tag, { year: "numeric", month: "short", day: "numeric", hour: "2-digit", minute: "2-digit" }), [failedAt, texts.LOCALE_TAGS[lang]]);
      assert.equal(await line.innerText(), texts.fill(texts.lookupText("logpage.bbcError", lang), { at: when }) + " " + texts.lookupText("logpage.bbcErrorFix", lang));
      const fix = page.locator('[data-testid="bbc-error-fix"]');
      assert.equal(await fix.getAttribute("href"), "/settings#import-bbc");
      // Public pages are TEKKEN 8 pages: no mark even for a listed id.
      await page.waitForSelector('[data-testid="recent"] [data-testid="log-row"]');
      assert.equal(await page.locator('[data-testid="player-public-page"]').count(), 0);
      await shoot(page, `log-status-sf6-${lang}.png`, '[data-testid="recent"]');
      await fix.click();
      await page.waitForURL((u) => u.pathname.replace(/\/$/, "") === "/settings" && u.hash === "#import-bbc");
      assert.deepEqual(errors, []);
      await context.close();
    });
  }

  test("/log has no failure line while the battle log reads, and /search no public pages", async () => {
    const { page, context, errors } = await open("sf6", "/log", { at: Date.now() });
    await page.waitForSelector('[data-testid="recent"] [data-testid="log-row"]');
    assert.equal(await page.locator('[data-testid="bbc-error"]').count(), 0);
    assert.equal(await page.locator('[data-testid="wavu-next"]').count(), 0);
    await page.goto(apps.sf6.origin + "/search/?q=foe");
    await page.waitForSelector('[data-testid="search-logs"]');
    assert.equal(await page.locator('[data-testid="search-pages"]').count(), 0);
    await shoot(page, "search-sf6-ja.png");
    assert.deepEqual(errors, []);
    await context.close();
  });
});
