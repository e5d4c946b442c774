// The client module in Chromium against the gateway on another loopback origin: cross-origin
// requests with their preflights, and the web build's sign-in redirect that comes back with a
// code the client exchanges by itself.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, mkdirSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";
import { build } from "rolldown";
import { startService } from "./harness.mjs";
import { serveFolder } from "../e2e/staticServer.mjs";
import { launchChromium, newContext } from "../e2e/harness.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let svc;
let site;
let browser;
let dir;

const PAGE = `<!doctype html><meta charset="utf-8"><title>client</title>
<script type="module">import * as m from "/client.js"; window.svc = m; window.svcReady = true;</script>`;

before(async () => {
  svc = await startService();
  dir = mkdtempSync(join(tmpdir(), "toravel-client-page-"));
  await build({
    input: join(root, "lib", "service", "client.ts"),
    platform: "browser",
    logLevel: "warn",
    cwd: root,
    transform: { define: { __TORAVEL_GAME_BUILD__: '"tekken8"', __TORAVEL_SERVICE_URL__: '""', __TORAVEL_SERVICE_ANON_KEY__: '""' } },
    output: { dir, format: "esm", entryFileNames: "client.js" },
  });
  writeFileSync(join(dir, "index.html"), PAGE);
  mkdirSync(join(dir, "settings"));
  writeFileSync(join(dir, "settings", "index.html"), PAGE);
  site = await serveFolder(dir);
  browser = await launchChromium();
});

after(async () => {
  await browser?.close();
  await site?.close();
  await svc?.stop();
  if (dir) rmSync(dir, { recursive: true, force: true });
});

async function openPage(path = "/") {
  const context = await newContext(browser);
  await context.addInitScript(
    ([key, value]) => localStorage.setItem(key, value),
    ["toravel.dataService.override.v1", JSON.stringify({ url: svc.url, anonKey: svc.anonKey })],
  );
  const page = await context.newPage();
  const errors = [];
  page.on("pageerror", (e) => errors.push(String(e)));
  await page.goto(site.origin + path);
  await page.waitForFunction(() => window.svcReady === true);
  return { page, context, errors };
}

test("a page on another origin signs in, saves and reads its row through the preflighted requests", async () => {
  const user = await svc.users.create({ email: "browser@test", password: "browser-pw" });
  const { page, context, errors } = await openPage();
  const out = await page.evaluate(async () => {
    const c = await window.svc.getServiceClient();
    const s = await c.auth.signInWithPassword({ email: "browser@test", password: "browser-pw" });
    const uid = s.data.user.id;
    const up = await c.from("backups").upsert({ user_id: uid, data: { from: "browser" }, updated_at: new Date().toISOString(), device: "ブラウザ版" }, { onConflict: "user_id" }).select("updated_at");
    const row = await c.from("backups").select("data,device").maybeSingle();
    const count = await c.from("backups").select("*", { count: "exact", head: true });
    return { uid, upError: up.error, row: row.data, count: count.count };
  });
  assert.equal(out.uid, user.id);
  assert.equal(out.upError, null);
  assert.deepEqual(out.row, { data: { from: "browser" }, device: "ブラウザ版" });
  assert.equal(out.count, 1);
  assert.deepEqual(errors, []);
  assert.ok(svc.requests.some((r) => r.method === "OPTIONS" && r.path === "/rest/v1/backups"), "the browser preflighted the upsert");
  await context.close();
});

test("the web sign-in leaves for the provider and comes back signed in, with the code gone from the address", async () => {
  svc.idp.next({ provider: "google", subject: "g-web-1", email: "web@test" });
  const { page, context, errors } = await openPage();
  await Promise.all([
    page.waitForURL((u) => u.pathname === "/settings/"),
    page.evaluate(async (origin) => {
      const c = await window.svc.getServiceClient();
      await c.auth.signInWithOAuth({ provider: "google", options: { redirectTo: origin + "/settings/" } });
    }, site.origin),
  ]);
  await page.waitForFunction(() => window.svcReady === true);
  const session = await page.evaluate(async () => {
    const c = await window.svc.getServiceClient();
    const { data } = await c.auth.getSession();
    return data.session ? { email: data.session.user.email, anonymous: data.session.user.is_anonymous } : null;
  });
  assert.deepEqual(session, { email: "web@test", anonymous: false });
  assert.equal(new URL(page.url()).searchParams.get("code"), null);
  assert.deepEqual(errors, []);
  await context.close();
});

test("a page opened with tokens in its fragment does not take them as a sign-in", async () => {
  const victim = await svc.users.create({ email: "fragment@test", password: "fragment-pw" });
  const session = await svc.users.signIn(victim.id);
  const { page, context } = await openPage(`/settings/#access_token=${session.access_token}&refresh_token=${session.refresh_token}&token_type=bearer&expires_in=3600`);
  const signedIn = await page.evaluate(async () => {
    const c = await window.svc.getServiceClient();
    const { data } = await c.auth.getSession();
    return data.session !== null;
  });
  assert.equal(signedIn, false);
  await context.close();
});
