// First render of the sheet's clips section and of /clips in Chromium with 2,000 clip records in
// the local store against none, in the same run. The records are spread over 40 characters (50
// on the sheet on show), half of them adopted copies. The section: from the navigation to the
// sheet until its cards (or its empty line) are drawn and a frame has passed. /clips: through the
// throw-away data service with 30 community clips, from the navigation until the cards are drawn.
// Median of RUNS loads each, taking turns.
//   node bench/clips/pageBench.mjs      (needs npm run build first)
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { launchChromium, newContext } from "../../tests/e2e/harness.mjs";
import { serveFolder } from "../../tests/e2e/staticServer.mjs";
import { startClipServer } from "../../tests/e2e/clipServer.mjs";
import { startService } from "../../tests/service/harness.mjs";
import { communityPage } from "../../tests/service/communityModule.mjs";

// Pages load from loopback servers only (the export, the data service and the stand-in of the clip
// services, which also serves the thumbnails); no request is intercepted, so none waits on this process.
const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");

const RUNS = Number(process.env.BENCH_RUNS ?? 7);
const VIDEO = (i) => `v${String(i).padStart(10, "0")}`;

function records(charIds, n = 2_000) {
  const at = "2026-12-01T10:00:00.000Z";
  return Array.from({ length: n }, (_, i) => ({
    id: `clip-${i}`,
    gameId: "tekken8",
    charId: charIds[i % charIds.length],
    platform: "youtube",
    sourceKey: `youtube:${VIDEO(i)}`,
    url: `https://www.youtube.com/watch?v=${VIDEO(i)}&t=${(i % 300) + 1}s`,
    title: `Clip ${i}: punishers and wall routes`,
    srcAuthor: "Coach",
    note: i % 3 ? "確反の確認" : undefined,
    order: Math.floor(i / charIds.length),
    createdAt: at,
    ...(Math.floor(i / charIds.length) % 2 ? { srcId: `00000000-0000-4000-8000-${String(i).padStart(12, "0")}` } : {}),
  }));
}

const site = await serveFolder(join(root, "out"));
const fx = await startClipServer();
const browser = await launchChromium();
const origin = site.origin;
async function newPage(init) {
  const context = await newContext(browser, { viewport: { width: 1280, height: 860 } });
  if (init) await context.addInitScript(init.fn, init.arg);
  return { page: await context.newPage(), context };
}
const svc = await startService();
const sharer = await communityPage(svc, "bench-sharer@test");
await sharer.client.from("community_prefs").upsert({ user_id: sharer.user.id, display_name: "bench", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
await sharer.mod.uploadRows(sharer.client, sharer.user.id, {
  table: "contrib_clips", conflict: "user_id,clip_id", idColumn: "clip_id", tombstones: [],
  rows: Array.from({ length: 30 }, (_, i) => ({ clip_id: `c${i}`, char_id: ["jin", "kazuya", "paul"][i % 3], game_id: "tekken8", platform: "youtube", source_key: `youtube:${VIDEO(i)}`, url: `https://www.youtube.com/watch?v=${VIDEO(i)}`, note: "note", title: `Community clip ${i}`, src_author: "TK", lang: "ja" })),
}, "clips");
// Each /clips load signs in a reader of its own: a reader seen before has an account copy in the
// service (the 2,000 records a loaded run saved there), which the account sync of the next load
// would merge into its store and reload the page for.
let readers = 0;
async function newReaderSession() {
  const reader = await svc.users.create({ email: `bench-reader-${++readers}@test`, password: "pw-reader" });
  return svc.users.signIn(reader.id);
}

// The characters and sheets come from the real page: one matchup opened the way a user does.
const { page: seedPage, context: seedContext } = await newPage(null);
await seedPage.goto(origin + "/characters");
const tile = seedPage.locator('[data-testid="char-entry"][data-name="Jin"]');
await tile.waitFor();
await tile.focus();
await seedPage.keyboard.press("Enter");
await seedPage.waitForURL(/\/sheet\?/);
await seedPage.waitForSelector('[data-testid="sheet-page"]');
const sheetUrl = seedPage.url().replace(origin, "");
const base = await seedPage.evaluate(() => Object.fromEntries(Object.keys(localStorage).map((k) => [k, localStorage.getItem(k)])));
await seedContext.close();
const chars = JSON.parse(base["toravel.characters.v1"]);
const jin = chars.find((c) => c.nameEn === "Jin").id;
const charIds = [jin, ...Array.from({ length: 39 }, (_, i) => `char-other-${i}`)];
const host = new URL(svc.url).host;
const stores = {
  empty: "[]",
  full: JSON.stringify(records(charIds)),
};

async function once(kind, target) {
  const session = target === "feed" ? await newReaderSession() : null;
  const init = {
    fn: ([store, clips, extra]) => {
      for (const [k, v] of Object.entries(store)) localStorage.setItem(k, v);
      for (const [k, v] of Object.entries(extra)) localStorage.setItem(k, v);
      localStorage.setItem("toravel.clips.v1", clips);
      localStorage.setItem("toravel.sheetSections.v1", JSON.stringify({ pnote: false, qc: false, notes: false, combo: false, clip: true, cards: false }));
    },
    // The feed's reader holds only clip records: sheets of a signed-in newcomer would start the
    // account sync's first choice, which the feed waits for.
    arg: [target === "feed" ? {} : base, stores[kind], target === "feed" ? {
      "toravel.clipServices.override.v1": JSON.stringify(fx.services),
      "toravel.dataService.override.v1": JSON.stringify({ url: svc.url, anonKey: svc.anonKey }),
      [`toravel.serviceAuth.${host}`]: JSON.stringify({ ...session, expires_at: session.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }),
      "toravel.settings.v1": JSON.stringify({ lang: "ja", communityConsentV2: true }),
    } : { "toravel.clipServices.override.v1": JSON.stringify(fx.services) }],
  };
  const { page, context } = await newPage(init);
  await page.goto(origin + "/settings");
  await page.waitForSelector("main");
  const t0 = await page.evaluate(() => performance.now());
  await page.evaluate((to) => {
    window.history.pushState(null, "", to);
    window.dispatchEvent(new PopStateEvent("popstate"));
  }, target === "feed" ? "/clips" : sheetUrl);
  if (target === "feed") await page.waitForSelector('[data-testid="feed-clip"] [data-testid="feed-card"]');
  else await page.waitForSelector(kind === "empty" ? '[data-testid="clips-empty"]' : '[data-testid="clips-adopted"] [data-testid="clip-card"]');
  const t1 = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(() => r(performance.now()), 0))));
  const shown = await page.locator('[data-testid="clip-card"], [data-testid="feed-card"]').count();
  // When the character's last card is in (the same moment while the section draws them all at once).
  const want = target === "feed" || kind === "empty" ? 0 : 50;
  const all = await page.evaluate((n) => new Promise((r) => {
    const check = () => (document.querySelectorAll('[data-testid="clip-card"]').length >= n ? r(performance.now()) : setTimeout(check, 10));
    check();
  }), want);
  await context.close();
  return { ms: t1 - t0, shown, all: all - t0 };
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];
for (const target of ["section", "feed"]) {
  const times = { empty: [], full: [] };
  const alls = [];
  let shown = {};
  for (let i = 0; i < RUNS; i++) {
    for (const kind of i % 2 ? ["full", "empty"] : ["empty", "full"]) {
      const r = await once(kind, target);
      times[kind].push(r.ms);
      if (kind === "full") alls.push(r.all);
      shown[kind] = r.shown;
    }
  }
  const e = median(times.empty);
  const f = median(times.full);
  console.log(`${target === "feed" ? "/clips" : "sheet clips section"} first render, median of ${RUNS}:`);
  console.log(`  no clip records        ${e.toFixed(1)} ms  (${shown.empty} cards)`);
  console.log(`  2,000 clip records     ${f.toFixed(1)} ms  (${shown.full} cards)  (+${(f - e).toFixed(1)} ms)`);
  if (target === "section") console.log(`  all 50 of the character's cards in   ${median(alls).toFixed(1)} ms  (+${(median(alls) - e).toFixed(1)} ms on the empty list's first render)`);
}
await browser.close();
await site.close();
await fx.close();
await svc.stop();
