// The pages' client module (lib/service/client.ts), bundled for Node once per process. Each
// loadClientModule() call answers a fresh module instance: one "page" with its own client.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
const builds = new Map(); // build settings (JSON) → bundle address
let instance = 0;

async function bundle(define) {
  const dir = mkdtempSync(join(tmpdir(), "toravel-client-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "lib", "service", "client.ts"),
    platform: "node",
    logLevel: "warn",
    cwd: root,
    transform: { define },
    output: { dir, format: "esm", entryFileNames: "client.mjs" },
  });
  return pathToFileURL(join(dir, "client.mjs")).href;
}

/** A memory Storage, the shape the module reads its override from. */
export function memoryStorage(initial = {}) {
  const m = new Map(Object.entries(initial));
  return {
    getItem: (k) => (m.has(k) ? m.get(k) : null),
    setItem: (k, v) => void m.set(k, String(v)),
    removeItem: (k) => void m.delete(k),
    clear: () => m.clear(),
    key: (i) => [...m.keys()][i] ?? null,
    get length() {
      return m.size;
    },
  };
}

/** settings: { game, url, anonKey } stand for the build-time values (empty by default). */
export async function loadClientModule({ game = "tekken8", url = "", anonKey = "" } = {}) {
  const define = {
    __TORAVEL_GAME_BUILD__: JSON.stringify(game),
    __TORAVEL_SERVICE_URL__: JSON.stringify(url),
    __TORAVEL_SERVICE_ANON_KEY__: JSON.stringify(anonKey),
  };
  const key = JSON.stringify(define);
  if (!builds.has(key)) builds.set(key, bundle(define));
  return import(`${await builds.get(key)}?instance=${++instance}`);
}

/** A page's client pointed at the service through the device-local override. */
export async function pageClient(service, settings = {}) {
  const mod = await loadClientModule(settings);
  globalThis.localStorage = memoryStorage({ [mod.SERVICE_OVERRIDE_KEY]: JSON.stringify({ url: service.url, anonKey: service.anonKey }) });
  try {
    const client = await mod.getServiceClient();
    if (!client) throw new Error("the client module did not build a client");
    return { mod, client };
  } finally {
    delete globalThis.localStorage;
  }
}
