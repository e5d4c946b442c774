// The community layer bundled for Node once per process; every loadCommunity() is a fresh module
// instance wired to a page client of the test service, with its own memory storage.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { signedInPage } from "./helpers.mjs";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let bundled = null;
let instance = 0;

async function bundle() {
  const dir = mkdtempSync(join(tmpdir(), "toravel-community-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "tests", "service", "communityEntry.ts"),
    platform: "node",
    logLevel: "silent",
    cwd: root,
    transform: { define: { __TORAVEL_GAME_BUILD__: '"tekken8"', __TORAVEL_SERVICE_URL__: '""', __TORAVEL_SERVICE_ANON_KEY__: '""' } },
    output: { dir, format: "esm", entryFileNames: "community.mjs" },
  });
  return pathToFileURL(join(dir, "community.mjs")).href;
}

/**
 * A signed-in user's community layer: { mod, client, user, urls (request addresses seen), clock }.
 * `game` is the build whose client it writes through (its requests name that game).
 */
export async function communityPage(svc, email, { consent = true, game = "tekken8" } = {}) {
  bundled ??= bundle();
  const mod = await import(`${await bundled}?instance=${++instance}`);
  const page = await signedInPage(svc, email, { game });
  const urls = [];
  page.mod.setServiceFetch((input, init) => {
    urls.push({ url: decodeURIComponent(String(input)), method: init?.method ?? "GET" });
    return fetch(input, init);
  });
  const storage = new mod.MemoryStorage(Infinity);
  const clock = { now: Date.now() };
  mod.configureStore({ storage, now: () => clock.now });
  let uid = page.user.id;
  mod.configureCommunity({
    client: async () => page.client,
    configured: () => true,
    userId: async () => uid,
    consent: () => consent,
    now: () => clock.now,
    storage: () => storage,
    lang: () => "ja",
  });
  return { mod, client: page.client, user: page.user, urls, clock, storage, signOutAs: (id) => (uid = id) };
}
