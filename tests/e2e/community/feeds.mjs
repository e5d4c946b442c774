// The feed pages' tests through the real gateway and database: A's shared notes, B signed in to
// read them. Each test file has its own service, seeded alike (feeds.test.mjs, feedPages.test.mjs).
import { after, before } from "node:test";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { communityPage } from "../../service/communityModule.mjs";
import { launchChromium, newContext } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
export const shots = join(root, "test-output", "community");
export let svc, tk8, sf6, bSession;
let browser, a;

export const notes = (rows) => ({ table: "contrib_move_notes", conflict: "user_id,note_id", idColumn: "note_id", rows, tombstones: [], refsRetry: true });

/** Before the file's tests: the service, A's shared notes and B's account; all stopped after them. */
export function useSeededFeeds() {
  before(async () => {
    mkdirSync(shots, { recursive: true });
    svc = await startService();
    tk8 = await serveFolder(join(root, "out"));
    sf6 = await serveFolder(join(root, "out-sf6"));
    browser = await launchChromium();
    a = await communityPage(svc, "author@test");
    await a.client.from("community_prefs").upsert({ user_id: a.user.id, display_name: "とらA", share_qc: true, share_cards: true, share_notes: true }, { onConflict: "user_id" });
    await a.mod.uploadRows(a.client, a.user.id, notes([
      { note_id: "n1", wavu_id: "Jin-1,2", char_id: "jin", text: "確定反撃に使える。ガードされても -3 なので様子見でOK", refs: null, lang: "ja" },
      { note_id: "n2", wavu_id: "Kazuya-1", char_id: "kazuya", text: "<img src=x onerror=alert(1)> はテキストのまま", refs: null, lang: "ja" },
      { note_id: "n3", wavu_id: "Ryu-5LP", char_id: "ryu", text: "Fastest normal; confirm into 5MP on hit.", refs: null, lang: "en" },
    ]), "notes");
    await a.mod.uploadRows(a.client, a.user.id, { table: "contrib_matchup_notes", conflict: "user_id,note_id", idColumn: "note_id", rows: [{ note_id: "m1", char_id: "kazuya", text: "しゃがみステータスの技に注意。横移動は右に。", refs: null, lang: "ja" }], tombstones: [] }, "matchup");
    await a.mod.replaceRows(a.client, a.user.id, { table: "contrib_card_summary_items", conflict: "user_id,item_id", rows: [{ item_id: "k1", char_id: "jin", card_label: "立ち回り", text: "距離を取って差し返しを狙う", refs: null, pinned: false, focused: false, lang: "ja" }], threshold: 10, chars: ["jin"] }, "items");
    const bUser = await svc.users.create({ email: "reader@test", password: "pw-reader" });
    bSession = { user: bUser, session: await svc.users.signIn(bUser.id) };
  });

  after(async () => {
    await browser?.close();
    await tk8?.close();
    await sf6?.close();
    await svc?.stop();
  });
}

// `fakeTimers`: the page's timers run on Playwright's clock from the start (flowing as real time
// until the test holds it), so a timer the page makes at mount can be run forward later.
export async function openAs(site, path, lang = "ja", width = 1280, height = 900, { fakeTimers = false } = {}) {
  const context = await newContext(browser, { viewport: { width, height } });
  const host = new URL(svc.url).host;
  const s = bSession.session;
  await context.addInitScript(
    ([override, authKey, session, lang]) => {
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
      const prev = JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}");
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...prev, lang, communityConsentV2: true }));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify({ ...s, expires_at: s.expires_at ?? Math.floor(Date.now() / 1000) + 3600, token_type: "bearer" }), lang],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  if (fakeTimers) await page.clock.install();
  await page.goto(site.origin + path);
  return { page, context, errors };
}

