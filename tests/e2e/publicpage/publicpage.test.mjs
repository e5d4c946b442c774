// The /u page in Chromium against the real data service and our loopback web API: another player's
// page read through the web API (their texts stay text, ids are encoded in links, a 404 is "not
// found" and a failure is "could not load"), and the own page edited and published through the
// service. Screenshots in both builds and all three languages go to build/test-output/publicpage/.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { signedInPage } from "../../service/helpers.mjs";
import { startWebApi } from "../../service/webApi.mjs";
import { afterFrames, closeContext, launchChromium, newContext, until } from "../harness.mjs";
import { servePagesApp } from "../pagesapp/serve.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const shots = join(here, "..", "..", "..", "build", "test-output", "publicpage");
const TEXTS = {
  notFound: { ja: "このページは見つかりませんでした（非公開か、まだ作られていません）" },
  loadFail: { ja: "読み込めませんでした。時間をおいて開き直してください" },
};

// The product's web address, so the page offers its own link and QR code; the test app is built with it.
const SITE = "https://toravel.test";
process.env.VITE_TORAVEL_SITE_URL = SITE;

const DAY = 86_400_000;
const key = (ms) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
};
const now = Date.now();
const month = key(now).slice(0, 7);
const HOSTILE = "<img src=x onerror=window.__pwned=1>";

const annStats = {
  v: 1,
  asOf: new Date(now - 3600_000).toISOString(),
  power: 152000,
  diff30: -1200,
  n30: 42,
  w30: 25,
  series: [
    [key(now - 20 * DAY), 150400],
    [key(now - 9 * DAY), 153200],
    [key(now - 4 * DAY), 151000],
    [key(now - DAY), 152000],
  ],
  recent: [
    { at: new Date(now - 7200_000).toISOString(), my: "JIN", opp: "KAZUYA", res: "win", id: "OppO1111AAAA", name: "Opp listed" },
    { at: new Date(now - 7300_000).toISOString(), my: "JIN", opp: "LILI", res: "loss", id: "Odd&id=1", name: "Odd id" },
    { at: new Date(now - 7400_000).toISOString(), my: "JIN", opp: "PAUL", res: "draw", id: "NotL1111ZZZZ", name: HOSTILE },
  ],
  days: [
    { d: key(now), n: 5, w: 3, l: 2, my: "JIN", pt: 95 },
    { d: key(now - DAY), n: 0, w: 0, l: 0, pt: 40 },
    { d: key(now - 2 * DAY), n: 8, w: 4, l: 3, my: "JIN" },
  ],
  month: { m: month, n: 42, w: 25, opp: ["KAZUYA", 9, 5], opps: [["KAZUYA", 9, 5], ["LILI", 7, 2], ["PAUL", 5, 4]], diff: -1200, peak: 154000, days: 12, np: 30, my: ["JIN", 40], mys: [["JIN", 40], ["REINA", 2]], good: ["PAUL", 5, 4], bad: ["LILI", 7, 2], pt: 720 },
  months: [],
};
annStats.months = [annStats.month];

let svc, api, browser, tk8, sf6, ann, annSession;
before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  api = await startWebApi(svc);
  [tk8, sf6] = await Promise.all([servePagesApp("tekken8", ["u"]), servePagesApp("sf6", ["u"])]);
  browser = await launchChromium();
  ann = await signedInPage(svc, "ann@test");
  await ann.client.from("wavu_players").upsert({ user_id: ann.user.id, tekken_id: "AnnA1111BBBB" }, { onConflict: "user_id" });
  const { error } = await ann.client.from("public_pages").upsert(
    { user_id: ann.user.id, is_public: true, show_day_notes: true, name: HOSTILE, bio: "平日の夜にランクマッチ。\n<script>alert(1)</script>", x_handle: "ann_x", discord: "ann.d", stats: annStats, day_notes: { [key(now)]: { t: "今日は調子がいい", b: "長い日記の本文。".repeat(12) } } },
    { onConflict: "user_id" },
  );
  assert.equal(error, null);
  annSession = await svc.users.signIn(ann.user.id);
});
after(async () => {
  await browser?.close();
  await tk8?.close();
  await sf6?.close();
  await api?.close();
  await svc?.stop();
});

/** A page of `site`: a viewer without sign-in, or Ann signed in with her records on this device. */
async function open(site, path, { lang = "ja", webApi = true, asAnn = false, width = 1280 } = {}) {
  const context = await newContext(browser, { viewport: { width, height: 900 } });
  const host = new URL(svc.url).host;
  const s = annSession;
  const records = Array.from({ length: 12 }, (_, i) => ({ id: "rec" + i, gameId: "tekken8", source: "wavu", yourCharId: "c-jin", oppCharId: i % 2 ? "c-kaz" : "c-jin", result: i % 3 ? "win" : "loss", createdAt: new Date(now - i * 5 * 3600_000).toISOString(), yourProwess: 150000 + i * 100 }));
  await context.addInitScript(
    ([override, authKey, session, lang, webApi, asAnn, uid, records]) => {
      if (sessionStorage.getItem("pp.init")) return;
      sessionStorage.setItem("pp.init", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, communityConsentV2: true }));
      if (webApi) localStorage.setItem("pp.webapi", webApi);
      if (asAnn) {
        localStorage.setItem(authKey, session);
        localStorage.setItem("toravel.wavu.registered.v1", JSON.stringify({ uid, id: "AnnA1111BBBB" }));
        localStorage.setItem("toravel.characters.v1", JSON.stringify([{ id: "c-jin", gameId: "tekken8", name: "仁", nameEn: "Jin" }, { id: "c-kaz", gameId: "tekken8", name: "一八", nameEn: "Kazuya" }]));
        localStorage.setItem("toravel.matchlogs.v1", JSON.stringify(records));
      }
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang, webApi ? api.url : "", asAnn, ann.user.id, records],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(site.origin + path);
  return { page, context, errors };
}

/** A screenshot once the web fonts of every drawn glyph have arrived. */
async function shoot(page, path, fullPage = false) {
  // The bundled faces come in pieces by character range: ask for the pieces of every shown text.
  await page.evaluate(async () => {
    const text = document.body.innerText;
    for (const face of ["Noto Sans JP Variable", "Noto Sans KR Variable"]) await Promise.all([400, 600, 700, 800].map((w) => document.fonts.load(`${w} 16px "${face}"`, text)));
    await document.fonts.ready;
  });
  await afterFrames(page, 2);
  await page.screenshot({ path, fullPage });
}

const INDEX = [
  { id: "AnnA1111BBBB", name: "Ann" },
  { id: "OppO1111AAAA", name: "Opp" },
  { id: "Odd&id=1", name: "Odd" },
];

describe("another player's page", () => {
  test("shows the published page with every outside text as text and ids encoded in links", async () => {
    api.answer("/api/public-page-index", { body: INDEX });
    try {
      for (const lang of ["ja", "en", "ko"]) {
        const { page, context, errors } = await open(tk8, "/u/?id=AnnA1111BBBB", { lang });
        await page.locator('[data-testid="pp-recent"] [data-testid="pp-opp-link"]').first().waitFor();
        assert.equal(await page.locator('[data-testid="pp-name"]').textContent(), HOSTILE);
        assert.match(await page.locator('[data-testid="pp-title"]').textContent(), /<img src=x onerror=window.__pwned=1>/);
        assert.equal(await page.locator('[data-testid="public-page"] img, [data-testid="public-page"] script').count(), 0, "no outside text becomes markup");
        assert.equal(await page.evaluate(() => window.__pwned), undefined);
        const links = await page.locator('[data-testid="pp-opp-link"]').evaluateAll((els) => els.map((a) => [a.textContent, a.getAttribute("href")]));
        assert.deepEqual(links, [
          ["Opp listed", "/u/?id=OppO1111AAAA"],
          ["Odd id", "/u/?id=Odd%26id%3D1"],
        ]);
        // The unlisted opponent's hostile name is a plain text too.
        assert.equal(await page.locator('[data-testid="pp-recent-row"]').nth(2).locator("a").count(), 0);
        assert.ok(await page.getByText(HOSTILE, { exact: true }).count() >= 2);
        assert.equal(await page.locator('[data-testid="pp-report"]').count(), 1);
        assert.deepEqual(errors, []);
        await shoot(page, join(shots, `u-other-tekken8-${lang}.png`), true);
        await closeContext(context);
      }
    } finally {
      api.reset();
    }
  });

  test("shows the page's address as a QR code at level M in a dialog that Escape closes", async () => {
    api.answer("/api/public-page-index", { body: INDEX });
    try {
      for (const lang of ["ja", "en"]) {
        const { page, context, errors } = await open(tk8, "/u/?id=AnnA1111BBBB", { lang });
        const button = page.getByTestId("pp-qr-open");
        await button.click();
        const dialog = page.getByRole("dialog");
        const qr = dialog.getByTestId("pp-qr");
        assert.equal(await qr.getAttribute("aria-label"), `${SITE}/u/?id=AnnA1111BBBB`);
        const box = await qr.boundingBox();
        assert.deepEqual([box.width, box.height], [220, 220]);
        // 36 bytes at level M: version 3 (29 modules) and two modules of quiet zone on each side.
        assert.equal(await qr.getAttribute("viewBox"), "0 0 33 33");
        assert.match(await dialog.innerText(), lang === "ja" ? /スマホのカメラで読むと、このページが開きます/ : /Scan with a phone camera to open this page/);
        await shoot(page, join(shots, `u-qr-tekken8-${lang}.png`));
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        assert.equal(await button.evaluate((el) => el === document.activeElement), true);
        assert.deepEqual(errors, []);
        await closeContext(context);
      }
    } finally {
      api.reset();
    }
  });

  test("a page that is not public says not found; a failing or missing web API says it could not load", async () => {
    const cases = [
      ["no such page", "/u/?id=ZzzZ9999ZZZZ", true, null, TEXTS.notFound.ja],
      ["an id with odd characters", "/u/?id=" + encodeURIComponent("a&b=<c>"), true, null, TEXTS.notFound.ja],
      ["the web API answers 500", "/u/?id=AnnA1111BBBB", true, { status: 500 }, TEXTS.loadFail.ja],
      ["the web API answers garbage", "/u/?id=AnnA1111BBBB", true, { raw: "<html>" }, TEXTS.loadFail.ja],
      ["the build has no web API", "/u/?id=AnnA1111BBBB", false, null, TEXTS.loadFail.ja],
    ];
    for (const [name, path, webApi, answer, text] of cases) {
      if (answer) api.answer("/api/public-page", answer, { times: 1 });
      const { page, context } = await open(tk8, path, { webApi });
      await page.locator('[data-testid="pp-message"]').waitFor();
      assert.equal(await page.locator('[data-testid="pp-message"]').textContent(), text, name);
      if (name === "no such page") await shoot(page, join(shots, "u-notfound-tekken8-ja.png"));
      await closeContext(context);
    }
    const asked = api.requests.filter((r) => r.path === "/api/public-page").map((r) => r.query.id);
    assert.ok(asked.includes("a&b=<c>"), "the id reached the web API whole, as one query value");
    api.reset();
  });

  test("the Street Fighter 6 build has no public pages and sends the route home", async () => {
    const { page, context } = await open(sf6, "/u/?id=AnnA1111BBBB");
    await page.waitForURL((u) => u.pathname === "/");
    assert.equal(await page.locator('[data-testid="public-page"]').count(), 0);
    await shoot(page, join(shots, "u-sf6-ja.png"));
    await closeContext(context);
  });
});

describe("the own page", () => {
  test("edits the profile within its limits, and turning the page off and on again publishes the device's statistics", async () => {
    for (const lang of ["ja", "en", "ko"]) {
      const { page, context } = await open(tk8, "/u/", { lang, asAnn: true });
      await page.locator('[data-testid="pp-public"]').waitFor();
      assert.equal(await page.locator('[data-testid="pp-public"]').isChecked(), true);
      await page.locator('[data-testid="pp-days"]').waitFor();
      await shoot(page, join(shots, `u-own-tekken8-${lang}.png`), true);
      await closeContext(context);
    }

    const { page, context, errors } = await open(tk8, "/u/", { asAnn: true });
    await page.locator('[data-testid="pp-edit"]').click();
    const save = page.locator('[data-testid="pp-save"]');
    await page.locator('[data-testid="pp-x"]').fill("a-b");
    await page.locator('[data-testid="pp-x-error"]').waitFor();
    assert.equal(await save.isDisabled(), true, "a hyphen makes the form invalid");
    await page.locator('[data-testid="pp-discord"]').fill("Has Space");
    await page.locator('[data-testid="pp-discord-error"]').waitFor();
    await page.locator('[data-testid="pp-x"]').fill("@ann_x2");
    await page.locator('[data-testid="pp-discord"]').fill("  @Ann.Two ");
    await page.locator('[data-testid="pp-bio"]').fill("い".repeat(250));
    assert.equal([...(await page.locator('[data-testid="pp-bio"]').inputValue())].length, 200, "the bio field takes 200 characters");
    await shoot(page, join(shots, "u-own-form-tekken8-ja.png"), true);
    assert.equal(await save.isDisabled(), false);
    await save.click();
    await page.locator('[data-testid="pp-form"]').waitFor({ state: "detached" });
    const { rows } = await svc.query("SELECT x_handle, discord, char_length(bio) AS bio FROM public.public_pages WHERE user_id = $1", [ann.user.id]);
    assert.deepEqual(rows, [{ x_handle: "ann_x2", discord: "ann.two", bio: 200 }]);

    // Off: others see nothing, and her own address says so with the way back.
    await page.locator('[data-testid="pp-public"]').uncheck();
    await page.waitForFunction(() => !document.querySelector('[data-testid="pp-public"]')?.disabled);
    await until("the page to be turned off in the service", async () => !(await svc.query("SELECT is_public FROM public.public_pages WHERE user_id = $1", [ann.user.id])).rows[0].is_public);
    await page.locator('[data-testid="pp-check"]').click();
    await page.locator('[data-testid="pp-message"]').waitFor();
    assert.equal(await page.locator('[data-testid="pp-message"]').textContent(), TEXTS.notFound.ja);
    await page.locator('a[href="/u/"]').click();

    // On again: the statistics come from this device's records.
    await page.locator('[data-testid="pp-public"]').check();
    await page.waitForFunction(() => !document.querySelector('[data-testid="pp-public"]')?.disabled);
    let stats = null;
    await until("the published statistics in the service", async () => {
      const r = await svc.query("SELECT is_public, stats FROM public.public_pages WHERE user_id = $1", [ann.user.id]);
      if (r.rows[0].is_public) stats = r.rows[0].stats;
      return !!stats?.recent;
    });
    assert.equal(stats.power, 150000, "the newest record's power");
    assert.equal(stats.months[0].my[0], "JIN");
    await page.locator('[data-testid="pp-check"]').click();
    await page.locator('[data-testid="pp-preview"]').waitFor();
    await shoot(page, join(shots, "u-own-preview-tekken8-ja.png"), true);
    assert.deepEqual(errors, []);
    await closeContext(context);
  });
});
