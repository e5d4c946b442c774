// Community clips through the real client, gateway and database: a sharer's clips in the feed page
// /clips and in the sheet's community clips panel, adopted and undone by a reader (the local copy
// and the service's adoption mark both checked). Screenshots of /clips and the panel in both builds
// and all three languages are kept in test-output/clips/.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { closeContext, launchChromium, newContext, until } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";
import { startClipServer } from "../clipServer.mjs";
import { fontsSettled } from "../sheetpage/seed.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(process.env.TORAVEL_TEST_OUTPUT ?? join(root, "build", "test-output"), "clips");
const VIDEO = "dQw4w9WgXcQ";
const POST = "1234567890123456789";
const CHAR = { tekken8: { slug: "jin", name: "Jin" }, sf6: { slug: "ken", name: "Ken" } };
let svc, browser, fx, sites, reader;

const clipRows = (game) => [
  { clip_id: `c1-${game}`, char_id: CHAR[game].slug, game_id: game, platform: "youtube", source_key: `youtube:${VIDEO}`, url: `https://www.youtube.com/watch?v=${VIDEO}&t=65s`, note: "壁運びのルートまとめ <b>太字</b>", title: "Wall carry routes", src_author: "TK Lab", lang: "ja" },
  { clip_id: `c2-${game}`, char_id: CHAR[game].slug, game_id: game, platform: "x", source_key: `x:${POST}`, url: `https://x.com/TEKKEN/status/${POST}`, note: null, title: "", src_author: "", lang: "ja" },
];
// Another user's row is outside input: an address that is not http/https must never open.
const HOSTILE = { clip_id: "c3-bad", char_id: "jin", game_id: "tekken8", platform: "youtube", source_key: "youtube:AAAAAAAAAAA", url: "javascript:window.__pwned=1", note: null, title: "Hostile address", src_author: "", lang: "ja" };

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  fx = await startClipServer();
  fx.set(`poster:${POST}`, { status: 404 });
  sites = { tekken8: await serveFolder(join(root, "out")), sf6: await serveFolder(join(root, "out-sf6")) };
  browser = await launchChromium();
  for (const game of ["tekken8", "sf6"]) {
    const a = await communityPage(svc, `clip-sharer-${game}@test`, { game });
    await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_clips", conflict: "user_id,clip_id", idColumn: "clip_id", rows: [...clipRows(game), ...(game === "tekken8" ? [HOSTILE] : [])], tombstones: [] }, "clips");
  }
});

// Each test reads as a user of its own: one reader's cloud copy from an earlier test would be
// restored into the next test's fresh page, which then reloads under it.
let readers = 0;
async function newReader() {
  const user = await svc.users.create({ email: `clip-reader-${++readers}@test`, password: "pw-reader" });
  reader = { user, session: await svc.users.signIn(user.id) };
}

after(async () => {
  await browser?.close();
  for (const s of Object.values(sites ?? {})) await s?.close();
  await fx?.close();
  await svc?.stop();
});

async function openAs(build, path, lang = "ja") {
  const context = await newContext(browser, { viewport: { width: 1280, height: 860 } });
  const host = new URL(svc.url).host;
  const s = reader.session;
  await context.addInitScript(
    ([override, authKey, session, lang, services]) => {
      if (sessionStorage.getItem("clipfeed.seeded")) return;
      sessionStorage.setItem("clipfeed.seeded", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
      localStorage.setItem("toravel.clipServices.override.v1", services);
      const prev = JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...prev, lang, communityConsentV2: true }));
      localStorage.setItem("toravel.sheetSections.v1", JSON.stringify({ pnote: false, qc: false, notes: false, combo: false, clip: true, cards: false }));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang, JSON.stringify(fx.services)],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(sites[build].origin + path);
  return { page, context, errors };
}

// Cards seen on one page load are read on the next: the first state tab with cards to show.
async function tabWithCards(page) {
  await page.waitForSelector('[data-testid="feed-clip"]:not([aria-busy="true"])');
  for (const end = Date.now() + 90_000; Date.now() < end; ) {
    for (const tab of ["unread", "seen"]) {
      await page.locator(`[data-testid="tab-${tab}"]`).click();
      const found = await page.locator('[data-testid="feed-card"]').first().waitFor({ timeout: 1500 }).then(() => true, () => false);
      if (found) return true;
    }
  }
  return false;
}

const adoptions = async () => (await svc.query("SELECT note_kind FROM contrib_note_adoptions WHERE adopter_uid = $1", [reader.user.id])).rows;

test("the feed shows the clips as text, adopts one into the user's clips and undoes it", async () => {
  await newReader();
  const { page, context, errors } = await openAs("tekken8", "/clips");
  await page.waitForSelector('[data-testid="feed-clip"] [data-testid="feed-card"]');
  assert.equal(await page.locator('[data-testid="feed-card"]').count(), 3);
  const titles = await page.locator('[data-testid="feed-clip-title"]').allTextContents();
  assert.deepEqual(titles.sort(), ["@TEKKEN", "Hostile address", "Wall carry routes"]);
  const opened = [];
  context.on("page", (p) => opened.push(p.url()));
  await page.locator('[data-testid="feed-card"]', { hasText: "Hostile address" }).locator('[data-testid="feed-clip-open"]').click();
  assert.equal(await page.locator('[data-testid="xpost-view"], [data-testid="clip-player"]').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned ?? null), null);
  assert.deepEqual(opened, []);
  await page.getByText("壁運びのルートまとめ <b>太字</b>").waitFor();
  const video = page.locator('[data-testid="feed-card"]', { hasText: "Wall carry routes" });
  await video.locator('[data-testid="adopt"]').click();
  await page.getByText("取り込みました（クリップに追加）").waitFor();
  await page.waitForFunction(() => (JSON.parse(localStorage.getItem("toravel.clips.v1") ?? "[]")).length === 1);
  const [copy] = await page.evaluate(() => JSON.parse(localStorage.getItem("toravel.clips.v1")));
  assert.equal(copy.url, `https://www.youtube.com/watch?v=${VIDEO}&t=65s`);
  assert.equal(copy.title, "Wall carry routes");
  assert.ok(copy.srcId);
  await until("the adoption row", async () => (await adoptions()).length === 1);
  assert.deepEqual(await adoptions(), [{ note_kind: "clip" }]);
  await page.locator('[data-testid="tab-adopted"]').click();
  await page.locator('[data-testid="undo"]').click();
  await page.getByText("取り込みを外しました").waitFor();
  await page.waitForFunction(() => JSON.parse(localStorage.getItem("toravel.clips.v1")).length === 0);
  await until("the adoption row to go", async () => (await adoptions()).length === 0);
  assert.deepEqual(errors, []);
  await closeContext(context);
});

test("the sheet's community clips panel adopts with its check box and takes the copy out again", async () => {
  await newReader();
  const { page, context } = await openAs("tekken8", "/characters");
  const tile = page.locator('[data-testid="char-entry"][data-name="Jin"]');
  await tile.waitFor();
  await tile.focus();
  await page.keyboard.press("Enter");
  await page.waitForSelector('[data-testid="clips-community"]');
  await page.locator('[data-testid="clips-community"] >> text=3').waitFor();
  await page.click('[data-testid="clips-community"]');
  await page.waitForSelector('[data-testid="cclip-list"]');
  const card = page.locator('[data-testid="cclip-card"]', { hasText: "Wall carry routes" });
  await card.locator('[data-testid="cclip-check"]').check();
  await page.getByText("採用しました（クリップに追加）").waitFor();
  await page.waitForSelector('[data-testid="clips-adopted"] [data-testid="clip-card"]');
  await until("the adoption row", async () => (await adoptions()).length === 1);
  assert.equal((await card.locator(".clp-chip").textContent()).trim(), "✓ 1");
  await card.locator('[data-testid="cclip-check"]').uncheck();
  await page.waitForSelector('[data-testid="clips-adopted"]', { state: "detached" });
  await until("the adoption row to go", async () => (await adoptions()).length === 0);
  await page.keyboard.press("Escape");
  await page.waitForSelector('[data-testid="cclip-panel"]', { state: "detached" });
  await closeContext(context);
});

test("/clips and the community clips panel in both builds and three languages", async () => {
  for (const build of ["tekken8", "sf6"]) {
    await newReader();
    const { page, context } = await openAs(build, "/clips", "ja");
    for (const lang of ["ja", "en", "ko"]) {
      await page.evaluate((lang) => {
        const s = JSON.parse(localStorage.getItem("toravel.settings.v1") ?? "{}");
        localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...s, lang }));
      }, lang);
      await page.goto(sites[build].origin + "/clips");
      assert.ok(await tabWithCards(page), `${build} ${lang} shows cards`);
      await fontsSettled(page);
      await page.screenshot({ path: join(shots, `feed-${build}-${lang}.png`) });
    }
    await page.goto(sites[build].origin + "/characters");
    const tile = page.locator(`[data-testid="char-entry"][data-name="${CHAR[build].name}"]`);
    await tile.waitFor();
    await tile.focus();
    await page.keyboard.press("Enter");
    await page.click('[data-testid="clips-community"]');
    await page.waitForSelector('[data-testid="cclip-list"]');
    await fontsSettled(page);
    await page.screenshot({ path: join(shots, `panel-${build}-ko.png`) });
    await closeContext(context);
  }
});
