// The playtime sync bundled for Node once per process; every playtimeDevice() is a fresh module
// instance (one device) with its own local record, running session and native file stand-in,
// wired to a page client of the test service signed in as the given user.
import { build } from "rolldown";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = join(dirname(fileURLToPath(import.meta.url)), "..", "..");
let bundled = null;
let instance = 0;

async function bundle() {
  const dir = mkdtempSync(join(tmpdir(), "toravel-playtime-"));
  process.on("exit", () => rmSync(dir, { recursive: true, force: true }));
  await build({
    input: join(root, "tests", "service", "playtimeEntry.ts"),
    platform: "node",
    logLevel: "silent",
    cwd: root,
    output: { dir, format: "esm", entryFileNames: "playtime.mjs" },
  });
  return pathToFileURL(join(dir, "playtime.mjs")).href;
}

/** The local record's merge, as the store does it: longer end wins, sorted, at most 5,000. */
function mergeInto(local, list) {
  const by = new Map(local.list.map((x) => [x.s, x]));
  let took = false;
  for (const x of list) {
    if (!(typeof x.s === "number" && typeof x.e === "number" && x.e > x.s)) continue;
    const have = by.get(x.s);
    if (!have || have.e < x.e) {
      by.set(x.s, { s: x.s, e: x.e });
      took = true;
    }
  }
  if (!took) return false;
  if (local.quotaFull) throw Object.assign(new Error("quota"), { name: "QuotaExceededError" });
  local.list = [...by.values()].sort((a, b) => a.s - b.s).slice(-5000);
  return true;
}

/** A device: { mod, sync, local, native, page, game, setUser } */
export async function playtimeDevice(page, { game = "tekken8", desktop = true } = {}) {
  bundled ??= bundle();
  const mod = await import(`${await bundled}?instance=${++instance}`);
  const local = { list: [], quotaFull: false };
  const native = { sessions: [], open: null, acks: [], enabled: [] };
  let running = null;
  let uid = page.user.id;
  const clock = { now: Date.now() };
  const sync = mod.createPlaytimeSync({
    game,
    desktop: () => desktop,
    configured: () => true,
    hidden: () => false,
    now: () => clock.now,
    client: async () => page.client,
    userId: () => uid,
    dataBelongsTo: (u) => u === page.user.id,
    pull: async () => ({ enabled: true, open: native.open, sessions: native.sessions.map((x) => ({ ...x })) }),
    ack: async (until) => {
      native.acks.push(until);
      native.sessions = native.sessions.filter((x) => x.e > until);
    },
    setEnabled: async (on) => void native.enabled.push(on),
    trackingOn: () => true,
    readLocal: () => local.list.slice(),
    mergeLocal: (list) => mergeInto(local, list),
    running: () => running,
    setRunning: (r) => (running = r),
  });
  return { mod, sync, local, native, page, clock, running: () => running, setUser: (u) => (uid = u) };
}
