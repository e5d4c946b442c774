// Sign-in, sign-out, view-only mode, account deletion and two devices syncing, in Chromium against
// the real data service (PostgreSQL + the loopback gateway), with the desktop bridge scripted.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { closeContext, shellEvent, startHarness } from "../harness.mjs";
import { startService } from "../../service/harness.mjs";
import { followToCallback, serveAccountApp } from "./accountApp.mjs";

const shots = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..", "build", "test-output", "account");
mkdirSync(shots, { recursive: true });
const PORT = 43127;
const LISTENER = `http://127.0.0.1:${PORT}`;
// How often a page compares its copy with the cloud row on focus (FOCUS_INTERVAL_MS of lib/cloud/syncMachine.ts).
const FOCUS_INTERVAL_MS = 60_000;

let h;
let svc;
const apps = {};
before(async () => {
  svc = await startService();
  h = await startHarness();
  apps.tekken8 = await serveAccountApp("tekken8");
  apps.sf6 = await serveAccountApp("sf6");
});
after(async () => {
  await h?.close();
  await apps.tekken8?.close();
  await apps.sf6?.close();
  await svc?.stop();
});

/** A page of the account app with the service configured, in or outside the scripted shell. */
async function open(build, { desktop = true, lang = "ja", path = "/settings", session = null, sheets = null, clock = false } = {}) {
  const origin = apps[build].origin;
  // The app's own origin and the data service are the only places the page may reach.
  const { page, context, errors } = await h.newPage({
    build,
    origin,
    allow: [svc.url],
    shell: desktop ? { oneApp: false, replies: { start_oauth_server: { value: PORT } } } : null,
    init: {
      fn: ({ url, anonKey, lang, session, sheets }) => {
        if (sessionStorage.getItem("acct.init")) return;
        sessionStorage.setItem("acct.init", "1");
        localStorage.setItem("toravel.dataService.override.v1", JSON.stringify({ url, anonKey }));
        // The community introduction belongs to another page; it is taken as accepted here.
        localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, communityConsentV2: true }));
        if (session) localStorage.setItem("toravel.serviceAuth." + new URL(url).host, JSON.stringify(session));
        if (sheets) localStorage.setItem("toravel.sheets.v1", JSON.stringify(sheets));
      },
      arg: { url: svc.url, anonKey: svc.anonKey, lang, session, sheets },
    },
  });
  // A page whose clock the test moves on: it runs in real time until the test jumps ahead.
  if (clock) await page.clock.install();
  await page.goto(origin + path);
  return { page, context, errors, origin };
}

async function openedUrl(page) {
  const handle = await page.waitForFunction(() => window.__fakeShell.calls.filter((c) => c.cmd === "open_url").map((c) => c.args.url).pop());
  return handle.jsonValue();
}

async function desktopSignIn(page, outcome) {
  await page.evaluate(() => (window.__fakeShell.calls.length = 0));
  svc.idp.next(outcome);
  await page.click('[data-testid="signin-google"]');
  const providerUrl = await openedUrl(page);
  const callback = await followToCallback(providerUrl, LISTENER);
  await shellEvent(page, "oauth-callback", JSON.stringify(callback));
  return { providerUrl, callback };
}

async function sessionFor(userId) {
  const s = await svc.users.signIn(userId);
  return { ...s, expires_at: Math.floor(Date.now() / 1000) + (s.expires_in ?? 3600) };
}

for (const build of ["tekken8", "sf6"]) {
  describe(`account in the ${build} build`, () => {
    it("signs in through the loopback listener with the proof-key code, shows the account, and signs out", async () => {
      const { page, context, errors } = await open(build);
      await page.waitForSelector('[data-testid="signin-google"]');
      await page.screenshot({ path: join(shots, `${build}-signed-out-ja.png`) });
      const { providerUrl, callback } = await desktopSignIn(page, { subject: `g-${build}-1`, email: `first-${build}@example.test` });
      const calls = await page.evaluate(() => window.__fakeShell.calls);
      const listenerArgs = calls.find((c) => c.cmd === "start_oauth_server").args;
      assert.deepEqual(Object.keys(listenerArgs).sort(), ["lang", "state"]);
      assert.equal(listenerArgs.lang, "ja");
      assert.match(listenerArgs.state, /^[A-Za-z0-9_-]{43}$/);
      const authorize = new URL(providerUrl);
      assert.equal(authorize.searchParams.get("redirect_to"), `${LISTENER}/?state=${listenerArgs.state}`);
      assert.equal(authorize.searchParams.get("code_challenge_method")?.toLowerCase(), "s256");
      assert.match(callback, /[?&]code=/);
      // The provider's answer comes back beside the state the listener waits for.
      assert.equal(new URL(callback).searchParams.get("state"), listenerArgs.state);
      await page.waitForSelector('[data-testid="account-signed-in"]');
      assert.match(await page.textContent('[data-testid="account-signed-in"]'), new RegExp(`first-${build}@example.test.*Google`));
      await page.waitForFunction(() => ["ready", "saved"].includes(window.__acct?.syncState().kind));
      await page.screenshot({ path: join(shots, `${build}-signed-in-ja.png`) });
      // No token of the sign-in is left in the address or written to the console.
      assert.doesNotMatch(page.url(), /code=|token/);

      for (const lang of ["en", "ko"]) {
        await page.evaluate((l) => {
          const s = JSON.parse(localStorage.getItem("toravel.settings.v1") || "{}");
          localStorage.setItem("toravel.settings.v1", JSON.stringify({ ...s, lang: l }));
        }, lang);
        await page.reload();
        await page.waitForSelector('[data-testid="account-signed-in"]');
        await page.screenshot({ path: join(shots, `${build}-signed-in-${lang}.png`) });
      }

      await page.click('[data-testid="account-signout"]');
      await page.waitForSelector('[data-testid="signed-out-cover"]');
      await page.screenshot({ path: join(shots, `${build}-signed-out-cover-ko.png`) });
      assert.equal(await page.evaluate(() => localStorage.getItem("toravel.explicitLogout.v1")), "1");
      assert.deepEqual(errors, []);
      await closeContext(context);
    });
  });
}

describe("account flows (TEKKEN 8 build)", () => {
  it("signs in on the web through the redirect back to the settings page", async () => {
    const { page, context, origin } = await open("tekken8", { desktop: false });
    svc.idp.next({ subject: "g-web-1", email: "web@example.test" });
    await page.click('[data-testid="signin-google"]');
    await page.waitForURL(new RegExp("^" + origin + "/settings/"));
    await page.waitForSelector('[data-testid="account-signed-in"]');
    assert.match(await page.textContent('[data-testid="account-signed-in"]'), /web@example.test/);
    await closeContext(context);
  });

  it("shows the provider's error from the web redirect and clears it from the address", async () => {
    const { page, context, origin } = await open("tekken8", { desktop: false, lang: "en" });
    svc.idp.next({ error: "access_denied", description: "The user cancelled" });
    await page.click('[data-testid="signin-google"]');
    await page.waitForSelector('[data-testid="account-error"]');
    assert.equal(await page.textContent('[data-testid="account-error"]'), "⚠ Couldn't sign in: The user cancelled");
    assert.equal(page.url(), origin + "/settings/");
    await closeContext(context);
  });

  it("refuses tokens planted in a desktop callback", async () => {
    const { page, context } = await open("tekken8", { lang: "en" });
    await page.waitForSelector('[data-testid="signin-google"]');
    await shellEvent(page, "oauth-callback", JSON.stringify(`${LISTENER}/#access_token=x&refresh_token=y`));
    await page.waitForSelector('[data-testid="account-error"]');
    assert.match(await page.textContent('[data-testid="account-error"]'), /コールバックに認証情報がありませんでした/);
    assert.equal(await page.$('[data-testid="account-signed-in"]'), null);
    await closeContext(context);
  });

  it("in view-only mode, a note field opens the sign-in gate and a search field does not", async () => {
    const { page, context } = await open("tekken8", { path: "/notes-kit", lang: "en" });
    await page.click('[data-testid="search-field"]');
    assert.equal(await page.$("[data-trvl-logingate]"), null);
    await page.click('[data-testid="note-field"]');
    await page.waitForSelector("[data-trvl-logingate]");
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute("data-testid")), null);
    await page.screenshot({ path: join(shots, "tekken8-login-gate-en.png") });
    await page.keyboard.press("Escape");
    await page.waitForSelector("[data-trvl-logingate]", { state: "detached" });
    await closeContext(context);
  });

  it("an anonymous user whose Google identity belongs to an account is asked, its shared notes are removed, then it is signed in to that account with its data", async () => {
    const owner = await svc.users.create({ email: "owner@example.test", identities: [{ provider: "google", subject: "g-owner" }] });
    const guest = await svc.users.create({ anonymous: true });
    const sharedRows = async (uid) => {
      const { rows } = await svc.query("SELECT (SELECT count(*) FROM contrib_move_notes WHERE user_id = $1)::int + (SELECT count(*) FROM contrib_matchup_notes WHERE user_id = $1)::int + (SELECT count(*) FROM contrib_move_steps WHERE user_id = $1)::int AS n", [uid]);
      return rows[0].n;
    };
    for (const uid of [guest.id, owner.id]) {
      await svc.query("INSERT INTO contrib_move_notes (user_id, note_id, wavu_id, char_id, text) VALUES ($1, 'n1', 'Jin-1,2', 'jin', 'guest note')", [uid]);
      await svc.query("INSERT INTO contrib_matchup_notes (user_id, note_id, char_id, text) VALUES ($1, 'm1', 'kazuya', 'guest matchup')", [uid]);
      await svc.query("INSERT INTO contrib_move_steps (user_id, wavu_id, dir_l) VALUES ($1, 'Jin-1,2', 'easy')", [uid]);
    }
    const { page, context } = await open("tekken8", { lang: "en", session: await sessionFor(guest.id) });
    await page.waitForSelector('[data-testid="signin-google"]');
    await page.evaluate(() => window.__acct.addSheet("guest-sheet"));
    // The link attempt comes back with the conflict; the detour asks first.
    svc.idp.next({ subject: "g-owner", email: "owner@example.test" });
    await page.click('[data-testid="signin-google"]');
    const linkUrl = await openedUrl(page);
    assert.match(linkUrl, /identities\/authorize|authorize/);
    await page.evaluate(() => (window.__fakeShell.calls.length = 0));
    const conflict = await followToCallback(linkUrl, LISTENER);
    assert.match(conflict, /already/);
    await shellEvent(page, "oauth-callback", JSON.stringify(conflict));
    await page.waitForSelector('[data-testid="confirm-ok"], [role="dialog"] >> text=Sign in again');
    await page.screenshot({ path: join(shots, "tekken8-link-conflict-en.png") });
    svc.idp.next({ subject: "g-owner", email: "owner@example.test" });
    assert.equal(await sharedRows(guest.id), 3, "nothing is removed before the user agrees");
    await page.click("text=Sign in again");
    const second = await openedUrl(page);
    assert.equal(await sharedRows(guest.id), 0, "the guest's shared notes are gone, as the dialog says");
    assert.equal(await sharedRows(owner.id), 3, "the account's own shared notes stay");
    const callback = await followToCallback(second, LISTENER);
    await shellEvent(page, "oauth-callback", JSON.stringify(callback));
    await page.waitForSelector('[data-testid="account-signed-in"]');
    assert.match(await page.textContent('[data-testid="account-signed-in"]'), /owner@example.test/);
    await page.waitForFunction(() => window.__acct?.syncState().kind === "saved");
    const { rows } = await svc.query("SELECT data FROM public.backups WHERE user_id = $1", [owner.id]);
    assert.deepEqual(rows[0].data.sheets.map((s) => s.id), ["guest-sheet"]);
    await closeContext(context);
  });

  it("asks which data to use when the cloud row holds no document, and keeping this device saves it", async () => {
    const user = await svc.users.create({ email: "choose@example.test", identities: [{ provider: "google", subject: "g-choose" }] });
    await svc.query("INSERT INTO public.backups (user_id, data, updated_at, device) VALUES ($1, NULL, now(), 'ブラウザ版')", [user.id]);
    const sheet = { id: "mine", gameId: "tekken8", characterId: "char-x", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-02-03T04:05:00.000Z", touched: true, cards: [], notes: [{ id: "n1", text: "memo", order: 0 }] };
    for (const lang of ["ja", "en", "ko"]) {
      const { page, context } = await open("tekken8", { lang, session: await sessionFor(user.id), sheets: [sheet] });
      await page.waitForSelector('[data-testid="cloud-choice"]');
      await page.screenshot({ path: join(shots, `tekken8-choose-${lang}.png`) });
      if (lang === "ko") {
        await page.click('[data-testid="cloud-choice"] button:nth-of-type(2)');
        await page.waitForFunction(() => window.__acct?.syncState().kind === "saved");
        const { rows } = await svc.query("SELECT data FROM public.backups WHERE user_id = $1", [user.id]);
        assert.deepEqual(rows[0].data.sheets.map((s) => s.id), ["mine"]);
      }
      await closeContext(context);
    }
  });

  it("deletes the account after the danger confirmation", async () => {
    const user = await svc.users.create({ email: "leaving@example.test", identities: [{ provider: "discord", subject: "d-leave" }] });
    const { page, context } = await open("tekken8", { lang: "en", session: await sessionFor(user.id) });
    await page.click("text=Delete account");
    await page.waitForSelector('[data-testid="confirm-cancel"]');
    await page.screenshot({ path: join(shots, "tekken8-delete-dialog-en.png") });
    await page.click('[role="dialog"] button:has-text("Delete")');
    await page.waitForSelector("text=Your account has been deleted.");
    assert.equal(await svc.users.exists(user.id), false);
    await closeContext(context);
  });

  it("shows a cloud restore error in the page's language, the Japanese page the system's own text", async () => {
    for (const [lang, shown] of [
      ["en", "⚠ Couldn't restore: There is no data saved in the cloud"],
      ["ja", "⚠ 復元できませんでした: クラウドに保存データがありません"],
    ]) {
      const user = await svc.users.create({ email: `restore-${lang}@example.test`, identities: [{ provider: "google", subject: `g-restore-${lang}` }] });
      const { page, context } = await open("tekken8", { lang, session: await sessionFor(user.id) });
      await page.waitForFunction(() => window.__acct?.syncState().kind === "ready");
      await page.evaluate(() => window.__acct.addSheet("mine"));
      await page.waitForFunction(() => window.__acct?.syncState().kind === "saved");
      // The row goes away behind the page's back, so the restore finds no saved data.
      await svc.query("DELETE FROM public.backups WHERE user_id = $1", [user.id]);
      await page.click('[data-testid="account-restore"]');
      await page.click('[data-testid="confirm-ok"]');
      await page.waitForSelector('[data-testid="account-error"]');
      assert.equal(await page.textContent('[data-testid="account-error"]'), shown);
      await page.screenshot({ path: join(shots, `tekken8-restore-error-${lang}.png`) });
      await closeContext(context);
    }
  });

  it("two devices of one account converge through the service and lose nothing", async () => {
    const user = await svc.users.create({ email: "two@example.test", identities: [{ provider: "google", subject: "g-two" }] });
    const a = await open("tekken8", { session: await sessionFor(user.id), clock: true });
    const b = await open("tekken8", { session: await sessionFor(user.id) });
    const saved = (p) => p.page.waitForFunction(() => window.__acct?.syncState().kind === "saved");
    await a.page.waitForFunction(() => window.__acct?.syncState().kind === "ready");
    await a.page.evaluate(() => window.__acct.addSheet("from-a"));
    await saved(a);
    await b.page.waitForFunction(() => window.__acct?.syncState().kind === "ready" || window.__acct?.syncState().kind === "saved");
    // B saw an empty row at its start; its first save meets A's row and merges it.
    const aSavedAt = await a.page.evaluate(() => window.__acct.syncState().at);
    await b.page.evaluate(() => window.__acct.addSheet("from-b"));
    await b.page.waitForFunction(() => window.__acct?.sheetIds().join() === "from-a,from-b");
    // B is saved at A's row first (the merge), and then once more with the merged sheets: the row
    // has changed only after the second.
    await b.page.waitForFunction((at) => {
      const s = window.__acct?.syncState();
      return s?.kind === "saved" && s.at !== at;
    }, aSavedAt);
    // A notices B's save when its window regains focus. A looks at most once a minute, and it may
    // already have looked when its window first took focus (on a loaded machine that comes after its
    // first state is ready): the minute is let pass first. The jump also runs A's due timers, and a
    // page in the middle of its own save does not look: the focus comes once A is at rest again.
    await a.page.clock.fastForward(FOCUS_INTERVAL_MS + 1000);
    await a.page.waitForFunction(() => ["saved", "ready"].includes(window.__acct?.syncState().kind));
    await a.page.evaluate(() => window.dispatchEvent(new Event("focus")));
    await a.page.waitForFunction(() => window.__acct?.sheetIds().join() === "from-a,from-b");
    const { rows } = await svc.query("SELECT data FROM public.backups WHERE user_id = $1", [user.id]);
    assert.deepEqual(rows[0].data.sheets.map((s) => s.id).sort(), ["from-a", "from-b"]);
    await closeContext(a.context);
    await closeContext(b.context);
  });
});
