// "Is this you?" in Chromium against the real data service: the settings switch finds the user's
// TEKKEN id from two recent ranked records through wavu-whoami and the dialog asks; "Yes" registers
// it and imports, "No" declines it, a failed save says so and keeps the dialog; the periodic guess
// waits for the home page; an id another account holds is said to be so, with the button to the
// operator. Usage events reach our loopback web API. Screenshots of the dialog and the
// section in three languages go to build/test-output/imports/.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { signedInPage } from "../../service/helpers.mjs";
import { startWebApi } from "../../service/webApi.mjs";
import { afterFrames, launchChromium, newContext, until } from "../harness.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(here, "..", "..", "..", "build", "test-output", "imports");
const fakeShell = readFileSync(join(here, "..", "fakeShell.js"), "utf8").replace("__CONFIG__", JSON.stringify({ label: "main" }));
const TEXTS = JSON.parse(readFileSync(join(here, "..", "..", "..", "lib", "texts", "table.json"), "utf8"));

const MIN = 60_000;
const HOSTILE = "<img src=x onerror=window.__pwned=1>";
const ME = "MEME1111MEME";

let svc, api, browser, tk8;
before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  api = await startWebApi(svc);
  tk8 = await servePagesApp("tekken8", ["settings", "log", "log/list"]);
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await tk8?.close();
  await api?.close();
  await svc?.stop();
});

const iso = (ms) => new Date(ms).toISOString();
/** Two ranked records of the last half hour (Jin against Kazuya, won; against Paul, lost). */
function records(now) {
  const rec = (id, minAgo, opp, games) => ({ id, gameId: "tekken8", source: "auto", onlineMode: "ranked", yourCharId: "c-jin", oppCharId: opp, games, createdAt: iso(now - minAgo * MIN) });
  return [rec("r1", 15, "c-kaz", ["win", "win"]), rec("r2", 20, "c-paul", ["loss", "loss"])];
}

/** The copied replays that make ME the one player who explains both records. */
async function seedReplays(now) {
  await svc.query("DELETE FROM toravel_admin.wavu_replays");
  const at = (minAgo) => new Date(now - minAgo * MIN - 120_000);
  const rows = [
    ["b1", at(15), 1, ME, HOSTILE, 6, "OPPO1111OPPO", "Foe", 8],
    ["b2", at(20), 1, "PAUL2222PAUL", "Pa", 0, ME, HOSTILE, 6],
  ];
  for (const r of rows) {
    await svc.query(
      `INSERT INTO toravel_admin.wavu_replays (battle_id, battle_at, battle_type, winner, p1_polaris_id, p1_name, p1_chara_id, p1_rounds, p2_polaris_id, p2_name, p2_chara_id, p2_rounds)
       VALUES ($1, $2, 2, $3, $4, $5, $6, 3, $7, $8, $9, 1)`,
      r,
    );
  }
}

/** A signed-in user (known to have no registered id, unless given one) with the two records (or `logs`), on `path`. */
async function open(user, path, { lang = "ja", now = Date.now(), logs = records(now), registered = null, width = 1100, clock = false } = {}) {
  const context = await newContext(browser, { viewport: { width, height: 860 } });
  const host = new URL(svc.url).host;
  const s = await svc.users.signIn(user.user.id);
  await context.addInitScript({ content: fakeShell });
  await context.addInitScript(
    ([override, authKey, session, lang, webApi, uid, logs, registered]) => {
      if (sessionStorage.getItem("wh.init")) return;
      sessionStorage.setItem("wh.init", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem("pp.webapi", webApi);
      localStorage.setItem("pp.telemetry", webApi);
      localStorage.setItem(authKey, session);
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, currentGameId: "tekken8", residencyIntroSeenV1: true, communityConsentV2: true }));
      localStorage.setItem("toravel.games.v1", JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]));
      localStorage.setItem("toravel.wavu.registered.v1", JSON.stringify({ uid, id: registered }));
      localStorage.setItem(
        "toravel.characters.v1",
        JSON.stringify([
          { id: "c-jin", gameId: "tekken8", name: "仁", nameEn: "Jin" },
          { id: "c-kaz", gameId: "tekken8", name: "一八", nameEn: "Kazuya" },
          { id: "c-paul", gameId: "tekken8", name: "ポール", nameEn: "Paul" },
        ]),
      );
      localStorage.setItem("toravel.matchlogs.v1", JSON.stringify(logs));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang, api.url, user.user.id, logs, registered],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  const asked = [];
  page.on("request", (r) => {
    if (r.url().startsWith(svc.url)) asked.push(r.method() + " " + new URL(r.url()).pathname);
  });
  // `clock`: the page's timers run on the test's clock from the start (at the real pace until the
  // test moves it), so a delay the page makes at mount can be run forward.
  if (clock) await page.clock.install();
  await page.goto(tk8.origin + path);
  return { page, context, errors, asked };
}

const events = (uid) =>
  api.requests.filter((r) => r.method === "POST" && r.path === "/api/event").map((r) => (typeof r.body === "string" ? JSON.parse(r.body) : r.body)).filter((b) => String(b.event).startsWith("whoami_") && b.id === uid);

/** Turns the switch off and on again in the TEKKEN 8 account section; the dialog opens. */
async function findFromSettings(page) {
  const section = page.locator('[data-testid="tekken-id"]');
  await section.waitFor();
  await page.locator('[data-testid="wavu-auto-note"]').waitFor();
  await page.locator('[data-testid="wavu-auto-off"]').click();
  await page.locator('[data-testid="wavu-auto-note"]').waitFor({ state: "detached" });
  await page.locator('[data-testid="wavu-auto-on"]').click();
  await page.locator('[data-testid="whoami"]').waitFor();
}

async function shoot(page, locator, path) {
  await page.evaluate(async () => {
    const text = document.body.innerText;
    for (const face of ["Noto Sans JP Variable", "Noto Sans KR Variable"]) await Promise.all([400, 700].map((w) => document.fonts.load(`${w} 16px "${face}"`, text)));
    await document.fonts.ready;
  });
  await afterFrames(page, 2);
  await (locator ? locator.screenshot({ path }) : page.screenshot({ path }));
}

describe("is this you?", () => {
  test("the settings switch finds the id, the dialog shows it as text and Yes registers it and imports", async () => {
    const now = Date.now();
    await seedReplays(now);
    for (const lang of ["ja", "en", "ko"]) {
      const me = await signedInPage(svc, `whoami-yes-${lang}@test`);
      // One owner per id: each test's user takes the id over from the one before.
      await svc.query("DELETE FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME]);
      const { page, context, errors, asked } = await open(me, "/settings/#tekken-id", { lang, now });
      await page.locator('[data-testid="tekken-id"]').waitFor();
      await shoot(page, page.locator('[data-testid="tekken-id"]'), join(shots, `tekken-id-auto-tekken8-${lang}.png`));
      await findFromSettings(page);
      const dialog = page.locator('[data-testid="whoami"]');
      assert.equal(await page.locator('[role="dialog"]').getAttribute("aria-label"), TEXTS["whoami.title"][lang]);
      assert.equal(await page.locator('[data-testid="whoami-name"]').textContent(), HOSTILE);
      assert.equal(await page.locator('[data-testid="whoami-id"]').textContent(), "Tekken ID: MEME-1111-MEME");
      const lines = await page.locator('[data-testid="whoami-match"]').allInnerTexts();
      assert.equal(lines.length, 2);
      // Newest first, each with the local record's result.
      assert.match(lines[0], /WIN\s+JIN vs KAZUYA\s+Foe/);
      assert.match(lines[1], /LOSE\s+JIN vs PAUL\s+Pa/);
      assert.match(lines[0], /^\d{1,2}\/\d{1,2} \d{2}:\d{2}/);
      assert.equal(await dialog.locator("img").count(), 0);
      const box = await page.locator('[role="dialog"]').boundingBox();
      for (const id of ["whoami-no", "whoami-yes"]) {
        const b = await page.locator(`[data-testid="${id}"]`).boundingBox();
        assert.ok(b.x >= box.x && b.x + b.width <= box.x + box.width + 0.5 && b.y + b.height <= box.y + box.height + 0.5, `${id} inside the dialog`);
      }
      await shoot(page, null, join(shots, `whoami-tekken8-${lang}.png`));

      // Keyboard: Tab stays inside the dialog and reaches both answers.
      const reached = new Set();
      for (let i = 0; i < 4; i++) {
        await page.keyboard.press("Tab");
        reached.add(await page.evaluate(() => document.activeElement?.getAttribute("data-testid") ?? document.activeElement?.getAttribute("role")));
      }
      assert.ok(reached.has("whoami-no") && reached.has("whoami-yes"), [...reached].join());

      await page.locator('[data-testid="whoami-yes"]').click();
      await dialog.waitFor({ state: "detached" });
      const { rows } = await svc.query("SELECT tekken_id FROM public.wavu_players WHERE user_id = $1", [me.user.id]);
      assert.deepEqual(rows, [{ tekken_id: ME }]);
      const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.wavu.registered.v1")));
      assert.deepEqual(stored, { uid: me.user.id, id: ME, name: HOSTILE });
      // The section shows the registration at once, and the forced import fetched the results.
      await page.locator('[data-testid="tekken-id-summary"]').waitFor();
      assert.equal(await page.locator('[data-testid="tekken-id-input"]').inputValue(), "MEME-1111-MEME");
      assert.equal(await page.locator('[data-testid="wavu-auto"]').count(), 0);
      await page.waitForFunction(() => !!document.querySelector('[data-testid="tekken-id-mypage"]'));
      // The import is started by the registration, not awaited by the section: on a busy machine its
      // request can come after the section has changed.
      await until("the forced import's request", () => asked.some((a) => a === "GET /rest/v1/wavu_matches"));
      assert.ok(asked.some((a) => a === "GET /rest/v1/wavu_matches"), asked.join("\n"));
      const guess = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.wavu.whoami.v1") ?? "{}"));
      assert.equal(guess.pending, undefined, "closing leaves no candidate waiting");
      await shoot(page, page.locator('[data-testid="tekken-id"]'), join(shots, `tekken-id-registered-tekken8-${lang}.png`));
      assert.equal(await page.evaluate(() => window.__pwned), undefined);
      assert.deepEqual(errors, []);
      await context.close();
    }
  });

  test("No declines the id; a save that fails says so and keeps the dialog; the usage events name each step", async () => {
    const now = Date.now();
    await seedReplays(now);
    const me = await signedInPage(svc, "whoami-no@test");
    // One owner per id: each test's user takes the id over from the one before.
    await svc.query("DELETE FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME]);
    const { page, context } = await open(me, "/settings/#tekken-id", { lang: "en", now });
    // The save fails once: the dialog stays with the message and nothing is stored.
    let block = true;
    await context.route(`${svc.url}/rest/v1/wavu_players*`, (route) => (block && route.request().method() === "POST" ? route.fulfill({ status: 500, body: "{}" }) : route.continue()));
    await findFromSettings(page);
    await page.locator('[data-testid="whoami-yes"]').click();
    await page.locator('[data-testid="whoami-failed"]').waitFor();
    assert.equal(await page.locator('[data-testid="whoami-failed"]').textContent(), TEXTS["wavuid.saveFailed"].en);
    assert.equal((await svc.query("SELECT 1 FROM public.wavu_players WHERE user_id = $1", [me.user.id])).rows.length, 0);
    assert.equal(await page.locator('[data-testid="whoami"]').count(), 1);
    block = false;
    await page.locator('[data-testid="whoami-no"]').click();
    await page.locator('[data-testid="whoami"]').waitFor({ state: "detached" });
    const state = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.wavu.whoami.v1")));
    assert.deepEqual(state.declined, [ME]);
    assert.equal(state.pending, undefined);
    assert.equal((await svc.query("SELECT 1 FROM public.wavu_players WHERE user_id = $1", [me.user.id])).rows.length, 0);

    // Asked again, the declined id is no winner: no dialog this time.
    await page.locator('[data-testid="wavu-auto-off"]').click();
    const called = page.waitForResponse((r) => r.url().endsWith("/functions/v1/wavu-whoami"));
    await page.locator('[data-testid="wavu-auto-on"]').click();
    await called;
    await afterFrames(page, 5);
    assert.equal(await page.locator('[data-testid="whoami"]').count(), 0);

    const id = await page.evaluate(() => localStorage.getItem("toravel.installId"));
    const names = () => events(id).map((e) => `${e.event}:${e.source}${e.detail ? ":" + e.detail : ""}`);
    const want = ["whoami_found:settings", "whoami_shown:settings", "whoami_error:settings:save", "whoami_no:settings", "whoami_closed:settings", "whoami_none:settings:declined"];
    // The posts are fire-and-forget: wait until the last one has arrived (or long past it).
    for (const end = Date.now() + 120_000; names().length < want.length && Date.now() < end; ) await new Promise((r) => setTimeout(r, 100));
    assert.deepEqual(names(), want);
    await context.close();
  });

  test("the periodic guess waits for the home page, then asks once the window is free", async () => {
    const now = Date.now();
    await seedReplays(now);
    const me = await signedInPage(svc, "whoami-auto@test");
    // One owner per id: each test's user takes the id over from the one before.
    await svc.query("DELETE FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME]);
    const { page, context, errors } = await open(me, "/log/", { lang: "ko", now, clock: true });
    await page.waitForSelector("main");
    // The first guess is due 30 s after the start; its candidate waits while the log page is open.
    await page.clock.fastForward(30_000);
    await page.waitForFunction((id) => JSON.parse(localStorage.getItem("toravel.wavu.whoami.v1") ?? "{}").pending?.id === id, ME, { polling: 250 });
    // Well past two checks of 800 ms, however slowly a loaded machine runs the page's timers.
    await page.clock.runFor(2500);
    assert.equal(await page.locator('[data-testid="whoami"]').count(), 0, "not on the log page");
    // On the home page two free checks in a row show it.
    await page.evaluate(() => {
      history.pushState({}, "", "/");
      dispatchEvent(new PopStateEvent("popstate"));
    });
    await page.locator('[data-testid="whoami"]').waitFor();
    assert.equal(await page.locator('[role="dialog"]').getAttribute("aria-label"), TEXTS["whoami.title"].ko);
    assert.equal(await page.locator('[data-testid="whoami-match"]').count(), 2);
    // Escape closes it; the candidate no longer waits.
    await page.keyboard.press("Escape");
    await page.locator('[data-testid="whoami"]').waitFor({ state: "detached" });
    const state = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.wavu.whoami.v1")));
    assert.equal(state.pending, undefined);
    assert.equal(state.count, 1);
    assert.deepEqual(state.seen.sort(), ["r1", "r2"]);
    assert.deepEqual(errors, []);
    await context.close();
  });

  test("records of the last forty minutes wait for their results with a registered id: the marks in three languages", async () => {
    const me = await signedInPage(svc, "marks@test");
    // One owner per id: each test's user takes the id over from the one before.
    await svc.query("DELETE FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME]);
    await svc.query("INSERT INTO public.wavu_players (user_id, tekken_id) VALUES ($1, $2)", [me.user.id, ME]);
    const now = Date.now();
    const rec = (id, minAgo, over = {}) => ({ id, gameId: "tekken8", source: "auto", onlineMode: "ranked", yourCharId: "c-jin", oppCharId: "c-kaz", games: ["win", "loss", "win"], createdAt: iso(now - minAgo * MIN), ...over });
    const logs = [rec("wait", 2), rec("unranked", 3, { onlineMode: "unranked" }), rec("done", 5, { oppTekkenId: "OPPO1111OPPO" }), rec("old", 45)];
    for (const lang of ["ja", "en", "ko"]) {
      for (const width of [1100, 420]) {
        const { page, context, errors } = await open(me, "/log/list/", { lang, now, logs, registered: ME, width });
        await page.locator('[data-testid="log-row"][data-id="wait"] [data-testid="import-pending"]').waitFor();
        for (const id of ["unranked", "done", "old"]) assert.equal(await page.locator(`[data-testid="log-row"][data-id="${id}"] [data-testid="import-pending"]`).count(), 0, id);
        const mark = page.locator('[data-testid="log-row"][data-id="wait"] [data-testid="import-pending"]');
        const text = (await mark.innerText()).trim();
        if (width > 600) assert.match(text, new RegExp(TEXTS["log.wavuPending"][lang].replace("{at}", "\\d{2}:\\d{2}")));
        else assert.equal(text, TEXTS["log.wavuPendingShort"][lang]);
        const box = await mark.boundingBox();
        const row = await page.locator('[data-testid="log-row"][data-id="wait"]').boundingBox();
        assert.ok(box.x >= row.x && box.x + box.width <= row.x + row.width + 0.5, "the mark stays inside its row");
        await shoot(page, null, join(shots, `marks-tekken8-${lang}-${width}.png`));
        assert.deepEqual(errors, []);
        await context.close();
      }
    }
  });
});

describe("an id another account holds", () => {
  test("the id field and the dialog tell a second claimant, and the button opens the message to the operator", async () => {
    const holder = await signedInPage(svc, "taken-holder@test");
    await svc.query("DELETE FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME]);
    await svc.query("INSERT INTO public.wavu_players (user_id, tekken_id) VALUES ($1, $2)", [holder.user.id, ME]);
    for (const lang of ["ja", "en", "ko"]) {
      const me = await signedInPage(svc, `taken-${lang}@test`);
      const { page, context, errors } = await open(me, "/settings/#tekken-id", { lang, logs: [] });
      const input = page.locator('[data-testid="tekken-id-input"]');
      await input.fill("meme-1111-meme");
      await input.press("Enter");
      const taken = page.locator('[data-testid="tekken-id-taken"]');
      await taken.waitFor();
      assert.equal(await taken.locator("span").textContent(), TEXTS["wavuid.taken"][lang]);
      assert.equal(await page.locator('[data-testid="tekken-id-message"]').count(), 0, "no save-failed message besides");
      assert.deepEqual((await svc.query("SELECT user_id FROM public.wavu_players WHERE upper(tekken_id) = $1", [ME])).rows, [{ user_id: holder.user.id }]);
      await shoot(page, page.locator('[data-testid="tekken-id"]'), join(shots, `tekken-id-taken-${lang}.png`));
      await page.locator('[data-testid="tekken-id-claim"]').click();
      await page.getByRole("dialog", { name: TEXTS["wavuid.claimTitle"][lang] }).waitFor();
      await page.getByText(TEXTS["wavuid.claimHint"][lang]).waitFor();
      await shoot(page, null, join(shots, `tekken-id-claim-${lang}.png`));
      assert.deepEqual(errors, []);
      await context.close();
    }

    // The "Is this you?" dialog's Yes on a held id says the same, and the dialog stays.
    const now = Date.now();
    await seedReplays(now);
    const me = await signedInPage(svc, "taken-dialog@test");
    const { page, context } = await open(me, "/settings/#tekken-id", { lang: "en", now });
    await findFromSettings(page);
    await page.locator('[data-testid="whoami-yes"]').click();
    await page.locator('[data-testid="whoami"] [data-testid="tekken-id-taken"]').waitFor();
    assert.equal(await page.locator('[data-testid="whoami-failed"]').count(), 0);
    await shoot(page, page.locator('[data-testid="whoami"]'), join(shots, "whoami-taken-en.png"));
    await context.close();
  });
});
