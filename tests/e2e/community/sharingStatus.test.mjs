// The settings page's sharing status and display name in both builds, against the real gateway
// and database: nothing to report, a failed kind, a hold shown once it is 60 s old, a rename that
// reaches the community profile and stays after a reload, and the note-cap dialog.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync } from "node:fs";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { startService } from "../../service/harness.mjs";
import { afterFrames, closeContext, launchChromium, newContext, pauseClock, until } from "../harness.mjs";
import { serveFolder } from "../staticServer.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..", "..");
const shots = join(root, "test-output", "community");
let svc, browser;
const sites = {};

before(async () => {
  mkdirSync(shots, { recursive: true });
  svc = await startService();
  sites.tekken8 = await serveFolder(join(root, "out"));
  sites.sf6 = await serveFolder(join(root, "out-sf6"));
  browser = await launchChromium();
});
after(async () => {
  await browser?.close();
  await sites.tekken8?.close();
  await sites.sf6?.close();
  await svc?.stop();
});

let users = 0;
/** A real account signed in on a fresh device that has agreed to sharing, with one sidestep level and one My Focus item. */
async function openSignedIn(build, lang, { serviceName = null, moveNotes = null, beforeOpen = null } = {}) {
  const n = ++users;
  const user = await svc.users.create({ email: `share-${n}@example.test`, identities: [{ provider: "google", subject: `g-share-${n}` }] });
  if (serviceName) await svc.query("INSERT INTO community_prefs (user_id, display_name) VALUES ($1, $2)", [user.id, serviceName]);
  await beforeOpen?.(user);
  const s = await svc.users.signIn(user.id);
  const session = { ...s, expires_at: Math.floor(Date.now() / 1000) + (s.expires_in ?? 3600), token_type: "bearer" };
  const context = await newContext(browser, { viewport: { width: 1100, height: 900 } });
  const host = new URL(svc.url).host;
  await context.addInitScript(
    ([override, authKey, session, lang, game, moveNotes]) => {
      if (sessionStorage.getItem("share.init")) return;
      sessionStorage.setItem("share.init", "1");
      localStorage.setItem("toravel.dataService.override.v1", override);
      localStorage.setItem(authKey, session);
      localStorage.setItem("toravel.settings.v1", JSON.stringify({ lang, communityConsentV2: true }));
      localStorage.setItem("toravel.movesteps.v1", JSON.stringify({ "Jin-1,2": { l: "easy", r: "hard" } }));
      localStorage.setItem("toravel.focus.v1", JSON.stringify([{ id: "focus-1", gameId: game, text: "確定反撃を毎回入れる", order: 0, createdAt: new Date().toISOString() }]));
      if (moveNotes) localStorage.setItem("toravel.movenotes.v1", JSON.stringify(moveNotes));
    },
    [JSON.stringify({ url: svc.url, anonKey: svc.anonKey }), `toravel.serviceAuth.${host}`, JSON.stringify(session), lang, build, moveNotes],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.clock.install();
  await page.goto(sites[build].origin + "/settings#account");
  return { page, context, errors, user };
}

const rowCount = async (table, uid) => (await svc.query(`SELECT count(*)::int AS n FROM ${table} WHERE user_id = $1`, [uid])).rows[0].n;

const TEXTS = {
  ja: { failed: "横移動を共有できていません。", held: "安全のため、共有の設定の送信を一時的に見送っています。", last: "最終 ", chip: "共有が一時的に止まっています" },
  en: { failed: "Sidesteps aren't being shared.", held: "Sending Sharing settings is paused as a precaution.", last: "Last shared ", chip: "Sharing is paused" },
};

for (const build of ["tekken8", "sf6"]) {
  describe(`sharing status in the ${build} build`, () => {
    for (const lang of ["ja", "en"]) {
      test(`${lang}: nothing shown while sharing works; a failed kind at once; a hold once it is 60 s old, with the last success`, async () => {
        const { page, context, errors, user } = await openSignedIn(build, lang);
        const words = TEXTS[lang];
        try {
          // the sync state turns writable once the account's data is in step: that starts the upload
          await until("the first upload", async () => (await rowCount("contrib_focus", user.id)) === 1 && (await rowCount("contrib_move_steps", user.id)) === 1);
          await page.waitForSelector('[data-testid="user-info-section"]');
          assert.equal(await page.locator('[data-testid="sharing-status"]').count(), 0);
          await page.screenshot({ path: join(shots, `sharing-ok-${build}-${lang}.png`) });

          await svc.query("REVOKE INSERT, UPDATE ON public.contrib_move_steps FROM authenticated");
          try {
            await page.reload();
            const failed = page.locator('[data-testid="sharing-failed"]');
            await failed.waitFor();
            assert.ok((await failed.textContent()).startsWith(words.failed));
            assert.ok((await page.locator('[data-testid="sharing-last"]').textContent()).startsWith(words.last), "the last success is shown");
            await page.screenshot({ path: join(shots, `sharing-failed-${build}-${lang}.png`) });
          } finally {
            await svc.query("GRANT INSERT, UPDATE ON public.contrib_move_steps TO authenticated");
          }

          await svc.query("REVOKE SELECT ON public.community_prefs FROM authenticated");
          try {
            // The start's name sync reads the preferences first, then the upload run, whose failed
            // read is the hold: the second refused read.
            let refused = 0;
            const onResponse = (r) => r.url().includes("/rest/v1/community_prefs") && r.request().method() === "GET" && r.status() >= 400 && refused++;
            page.on("response", onResponse);
            await page.reload();
            await page.waitForSelector('[data-testid="user-info-section"]');
            await until("the upload run's refused preferences read", () => refused >= 2);
            page.off("response", onResponse);
            await pauseClock(page);
            await page.clock.runFor(30_000);
            assert.equal(await page.locator('[data-testid="sharing-status"]').count(), 0, "a hold younger than 60 s is not shown");
            await page.clock.runFor(31_000);
            await page.clock.resume();
            const held = page.locator('[data-testid="sharing-held"]');
            await held.waitFor();
            assert.ok((await held.textContent()).startsWith(words.held));
            assert.equal(await page.locator('[data-testid="sharing-failed"]').count(), 0);
            const chip = page.locator('[data-testid="attention-chip"]');
            assert.equal(await chip.getAttribute("href"), "/settings#sharing");
            assert.match(await chip.textContent(), new RegExp(words.chip));
            await page.locator('[data-testid="sharing-status"]').scrollIntoViewIfNeeded();
            await page.screenshot({ path: join(shots, `sharing-held-${build}-${lang}.png`) });
          } finally {
            await svc.query("GRANT SELECT ON public.community_prefs TO authenticated");
          }
          assert.deepEqual(errors, []);
        } finally {
          await closeContext(context);
        }
      });
    }

    test("a display name changed while signed in reaches the community profile and stays after a reload", async () => {
      const { page, context, user } = await openSignedIn(build, "en", { serviceName: "Old Tora" });
      try {
        const input = page.locator('[data-testid="display-name-input"]');
        // a fresh device takes the service's name at its start
        await until("the service's name to be adopted", async () => (await input.inputValue()) === "Old Tora");
        await input.fill("Tora the Second");
        await input.press("Enter");
        await page.locator('[data-testid="display-name-saved"]').waitFor();
        const nameOnService = async () => (await svc.query("SELECT display_name FROM community_prefs WHERE user_id = $1", [user.id])).rows[0]?.display_name;
        await until("the name to reach the service", async () => (await nameOnService()) === "Tora the Second");
        const synced = page.waitForResponse((r) => r.url().includes("/rest/v1/community_prefs") && r.request().method() === "GET");
        await page.reload();
        await synced;
        await until("the sharing pass after the reload", async () => (await rowCount("contrib_focus", user.id)) === 1);
        await afterFrames(page, 3);
        assert.equal(await input.inputValue(), "Tora the Second");
        assert.equal(await nameOnService(), "Tora the Second");
      } finally {
        await closeContext(context);
      }
    });

    test("move notes the service does not keep open the note-cap dialog once", async () => {
      const move = build === "tekken8" ? "Jin-1,2" : "Ryu-5LP";
      const notes = { [move]: [0, 1, 2].map((i) => ({ id: `cap-${build}-${i}`, text: `確定反撃 ${i}`, createdAt: new Date().toISOString() })) };
      // the service keeps none of this user's new move notes: they are skipped, not refused
      const capFor = async (user) => {
        await svc.query(`CREATE OR REPLACE FUNCTION public.test_cap_${build}() RETURNS trigger LANGUAGE plpgsql AS $$
          BEGIN IF NEW.user_id = '${user.id}' THEN RETURN NULL; END IF; RETURN NEW; END $$`);
        await svc.query(`CREATE TRIGGER test_cap_${build} BEFORE INSERT ON public.contrib_move_notes FOR EACH ROW EXECUTE FUNCTION public.test_cap_${build}()`);
      };
      const { page, context, errors, user } = await openSignedIn(build, "en", { moveNotes: notes, beforeOpen: capFor });
      try {
        const dialog = page.getByRole("dialog", { name: "Couldn't share your note" });
        await dialog.waitFor();
        assert.match(await dialog.textContent(), /limit on how many move notes can be shared/);
        assert.equal(await rowCount("contrib_move_notes", user.id), 0);
        await page.screenshot({ path: join(shots, `notecap-${build}-en.png`) });
        await page.keyboard.press("Escape");
        await dialog.waitFor({ state: "detached" });
        assert.deepEqual(errors, []);
      } finally {
        await svc.query(`DROP TRIGGER IF EXISTS test_cap_${build} ON public.contrib_move_notes`);
        await closeContext(context);
      }
    });
  });
}
