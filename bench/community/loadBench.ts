// Community procedures under load, with the request bounds in place, and what the bounds cost.
//
// 1. Measure: 100,000 shared rows seeded alike in two throw-away services, one with the schema as
//    it stood before the bounds (migrations up to 0012) and one with all migrations. In turns,
//    round by round, each gives the reader's move-note feed page (30 items) and the six unread
//    counts through the pages' community layer, the client and the gateway, against a plain
//    indexed SELECT of the 30 newest rows through the same gateway.
// 2. Load: on the service with all migrations, 20 signed-in users (each its own client, on
//    loopback) call the feed pages and the unread counts as the pages do, back to back, for 60 s:
//    first with the users in this process (sharing the gateway's event loop), then with them in
//    worker threads (as on their own machines). Median and p99 per call, the slowest call against
//    the statement timeout, every refusal, and what the calls waited on (the gateway's database
//    sessions and its event loop). The gateway runs the REST requests on TORAVEL_REST_THREADS
//    worker threads (4 by the npm script), each with its own pool, as a hosted gateway runs more
//    than one process; its own thread speaks HTTP and checks keys, sessions and faults.
// Usage: npm run bench:community-load   (node bench/service/run.mjs bench/community/loadBench.ts)
//        LOAD_SECONDS / LOAD_USERS change the load phase's length and users; TORAVEL_REST_THREADS=0
//        puts all of the gateway on one thread.
import { existsSync, mkdtempSync, readdirSync, readFileSync, copyFileSync, rmSync } from "node:fs";
import { availableParallelism, loadavg, tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createRequire } from "node:module";
import { Worker } from "node:worker_threads";
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { startService } from "../../tests/service/harness.mjs";
import { configureCommunity } from "../../lib/community/env";
import { FEED_PROCS, invalidateUnread, loadFeedPage, resetFeedsForTests, setFeedNames, unreadCounts } from "../../lib/community/feeds";
import { FEED_KINDS } from "../../lib/community/rows";
import { TEKKEN8_CHARACTERS } from "../../lib/characters/rosters";
import { MemoryStorage } from "../../lib/store/memoryStorage";
import { median, row, type BenchService } from "../service/serviceBench";
import { seed } from "./feedBench";

interface Service extends BenchService {
  serviceKey: string;
  restThreads: number;
  restEventLoops(): Array<{ idle: number; active: number }>;
  query(sql: string, params?: unknown[]): Promise<{ rows: Record<string, unknown>[] }>;
  stop(): Promise<void>;
}

const ROUNDS = 9;
const LOAD_SECONDS = Number(process.env.LOAD_SECONDS ?? 60);
const LOAD_USERS = Number(process.env.LOAD_USERS ?? 20);
const AUTHENTICATED_TIMEOUT_MS = 8000;
const rosterId = (name: string) => name.toLowerCase().replace(/[^a-z0-9]+/g, "-");
const NAMES = TEKKEN8_CHARACTERS;

class NoSocket {
  constructor() {
    throw new Error("realtime is not used");
  }
}
const clientOf = (svc: Service, key: string) =>
  createClient(svc.url, key, { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: NoSocket as unknown as never } });

async function signedUp(svc: Service, email: string): Promise<{ client: SupabaseClient; userId: string }> {
  const client = clientOf(svc, svc.anonKey);
  const { data, error } = await client.auth.signUp({ email, password: "bench-" + email });
  if (error || !data.user) throw error ?? new Error("no user");
  return { client, userId: data.user.id };
}

/** The schema as it was before the bounds: the migrations up to 0012, in a folder of their own. */
function earlierMigrations(): string {
  const from = resolve("service/migrations");
  const dir = mkdtempSync(join(tmpdir(), "toravel-migrations-"));
  for (const f of readdirSync(from)) if (/^\d{4}_/.test(f) && f.slice(0, 4) <= "0012") copyFileSync(join(from, f), join(dir, f));
  return dir;
}

interface Side {
  name: string;
  svc: Service;
  admin: SupabaseClient;
  reader: { client: SupabaseClient; userId: string };
  plain: number[];
  page: number[];
  counts: number[];
}

async function prepare(name: string, svc: Service): Promise<Side> {
  const reader = await signedUp(svc, `reader-${name}@bench`);
  const t = performance.now();
  await seed(svc as never, reader.userId);
  console.log(`  ${name}: seeded in ${((performance.now() - t) / 1000).toFixed(1)} s`);
  return { name, svc, admin: clientOf(svc, svc.serviceKey), reader, plain: [], page: [], counts: [] };
}

async function measureRound(side: Side, keep: boolean): Promise<void> {
  const storage = new MemoryStorage(Infinity);
  configureCommunity({ client: async () => side.reader.client, configured: () => true, userId: async () => side.reader.userId, consent: () => true, storage: () => storage, lang: () => "ja" });
  let t = performance.now();
  const base = await side.admin.from("contrib_move_notes").select("id, wavu_id, char_id, text, refs, created_at, updated_at").order("created_at", { ascending: false }).limit(30);
  const p = performance.now() - t;
  if (base.error || base.data.length !== 30) throw new Error(`${side.name}: plain select failed: ${base.error?.message}`);
  t = performance.now();
  const got = await loadFeedPage("move", { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] });
  const f = performance.now() - t;
  if (got.items.length !== 30) throw new Error(`${side.name}: the feed page has ${got.items.length} items`);
  invalidateUnread();
  resetFeedsForTests();
  t = performance.now();
  const c = await unreadCounts();
  const u = performance.now() - t;
  if (!c) throw new Error(`${side.name}: unread counts failed`);
  if (keep) {
    side.plain.push(p);
    side.page.push(f);
    side.counts.push(u);
  }
}

// ---------------------------------------------------------------- load
// Each call as data (one or more procedures called at once), so the users in worker threads run
// the same calls as the users in this process.
type Call = { name: string; rpcs: Array<{ fn: string; args: Record<string, unknown> }> };

const CALLS: Call[] = [
  ...FEED_KINDS.map((kind) => ({
    name: FEED_PROCS[kind].page,
    rpcs: [{
      fn: FEED_PROCS[kind].page,
      args: {
        p_lang: "ja", p_state: "unread", p_sort: "new", p_limit: 30, p_offset: 0, p_excluded_chars: kind === "move" ? ["Jin"] : ["jin"],
        ...(kind === "move" ? { p_all_chars: [...NAMES] } : {}), ...(kind === "summary" ? {} : { p_translation_version: 1 }),
      },
    }],
  })),
  { name: "unread counts (six in parallel)", rpcs: FEED_KINDS.map((kind) => ({ fn: FEED_PROCS[kind].unread, args: { p_lang: "ja" } })) },
  { name: "community_notes_feed (list of 100)", rpcs: [{ fn: "community_notes_feed", args: { p_lang: "ja", p_limit: 100 } }] },
];

async function runCall(c: SupabaseClient, call: Call): Promise<{ error: unknown }> {
  const all = await Promise.all(call.rpcs.map((r) => c.rpc(r.fn, r.args)));
  return { error: all.find((r) => r.error)?.error ?? null };
}

type Timed = { times: Record<string, number[]>; refused: string[] };

const refusal = (name: string, error: unknown) =>
  `${name}: ${(error as { code?: string; message?: string }).code ?? ""} ${(error as { message?: string }).message ?? error}`;

/** The users in this process, sharing its event loop with the gateway. */
async function loadInProcess(users: Array<{ client: SupabaseClient }>, until: number): Promise<Timed> {
  const out: Timed = { times: Object.fromEntries(CALLS.map((c) => [c.name, []])), refused: [] };
  await Promise.all(
    users.map(async (u, i) => {
      for (let n = i; performance.now() < until; n++) {
        const call = CALLS[n % CALLS.length];
        const t = performance.now();
        const { error } = await runCall(u.client, call);
        out.times[call.name].push(performance.now() - t);
        if (error) out.refused.push(refusal(call.name, error));
      }
    }),
  );
  return out;
}

// A worker thread's users: each its own client signed in with its own token, calling back to back.
const WORKER = `
const { workerData, parentPort } = require("node:worker_threads");
const { createClient } = require(workerData.supabase);
class NoSocket { constructor() { throw new Error("realtime is not used"); } }
(async () => {
  const { url, anonKey, tokens, first, calls, ms } = workerData;
  const times = Object.fromEntries(calls.map((c) => [c.name, []]));
  const refused = [];
  const until = performance.now() + ms;
  await Promise.all(tokens.map(async (token, j) => {
    const c = createClient(url, anonKey, { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: NoSocket },
      global: { headers: { Authorization: "Bearer " + token } } });
    for (let n = first + j; performance.now() < until; n++) {
      const call = calls[n % calls.length];
      const t = performance.now();
      const all = await Promise.all(call.rpcs.map((r) => c.rpc(r.fn, r.args)));
      times[call.name].push(performance.now() - t);
      const e = all.find((r) => r.error);
      if (e) refused.push(call.name + ": " + (e.error.code ?? "") + " " + (e.error.message ?? e.error));
    }
  }));
  parentPort.postMessage({ times, refused });
})();
`;

/** The users in worker threads (one per four users), as on their own machines: this process's event loop is the gateway's. */
async function loadInThreads(svc: Service, tokens: string[], ms: number): Promise<Timed> {
  const supabase = createRequire(resolve("package.json")).resolve("@supabase/supabase-js");
  const parts: string[][] = [];
  for (let i = 0; i < tokens.length; i += 4) parts.push(tokens.slice(i, i + 4));
  const results = await Promise.all(
    parts.map(
      (part, k) =>
        new Promise<Timed>((done, fail) => {
          const w = new Worker(WORKER, { eval: true, workerData: { supabase, url: svc.url, anonKey: svc.anonKey, tokens: part, first: k * 4, calls: CALLS, ms } });
          w.once("message", (m: Timed) => {
            done(m);
            void w.terminate();
          });
          w.once("error", fail);
        }),
    ),
  );
  const out: Timed = { times: Object.fromEntries(CALLS.map((c) => [c.name, []])), refused: [] };
  for (const r of results) {
    for (const [name, xs] of Object.entries(r.times)) out.times[name].push(...xs);
    out.refused.push(...r.refused);
  }
  return out;
}

function pct(xs: number[], p: number): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
}

/** Time on a core and time runnable but waiting for one, in ns, of a task (Linux schedstat); null elsewhere. */
function schedstat(path: string): [number, number] | null {
  try {
    const [run, wait] = readFileSync(path, "utf8").split(" ").map(Number);
    return [run, wait];
  } catch {
    return null;
  }
}

/**
 * Sums, over the phase, what this process's threads and the given database sessions ran and waited
 * for a core. Read at every sample, so a thread or session that ends counts up to its last sample.
 */
function cpuShare() {
  const hasProc = existsSync("/proc/self/task");
  const t0 = performance.now();
  const first = new Map<string, [number, number]>();
  const last = new Map<string, [number, number]>();
  const read = (key: string, path: string, fromZero: boolean) => {
    const s = schedstat(path);
    if (!s) return;
    if (!first.has(key)) first.set(key, fromZero ? [0, 0] : s);
    last.set(key, s);
  };
  const sample = (pids: number[], fromZero: boolean) => {
    if (!hasProc) return;
    for (const t of readdirSync("/proc/self/task")) read(`t${t}`, `/proc/self/task/${t}/schedstat`, fromZero);
    for (const pid of pids) read(`s${pid}`, `/proc/${pid}/schedstat`, false);
  };
  sample([], false);
  return {
    /** A thread that started after the first sample counts from its start; a session from when it is first seen. */
    sample: (pids: number[]) => sample(pids, true),
    line(): string | null {
      if (!hasProc) return null;
      const ns = (performance.now() - t0) * 1e6;
      const sum = (prefix: string) => {
        let run = 0;
        let wait = 0;
        let n = 0;
        for (const [k, s] of last) {
          if (!k.startsWith(prefix)) continue;
          const b = first.get(k) ?? [0, 0];
          run += s[0] - b[0];
          wait += s[1] - b[1];
          n++;
        }
        return { run: (run / ns).toFixed(2), wait: (wait / ns).toFixed(2), n };
      };
      const own = sum("t");
      const db = sum("s");
      return (
        `  CPU: this process's threads ran on ${own.run} cores and waited runnable for ${own.wait} more; ` +
        `the gateway's database sessions (${db.n}) ran on ${db.run} and waited for ${db.wait} more`
      );
    },
  };
}

/**
 * What the calls wait on while the load runs, sampled every 100 ms: the gateway's database
 * sessions (running a statement on the CPU, waiting inside the database, or idle inside a request's
 * transaction while this process has not sent the next statement yet) and how busy this process's
 * event loop is (the gateway's, shared with the clients when they run here); and, on Linux, how
 * much of the phase this process's threads and those sessions ran on a core or waited for one.
 */
function sampleLoad(svc: Service, withClients: boolean): () => Promise<string[]> {
  const states = { running: 0, waiting: 0, idleInRequest: 0, idle: 0, samples: 0 };
  const waits = new Map<string, number>();
  const elu0 = performance.eventLoopUtilization();
  const rest0 = svc.restEventLoops();
  const cpu = cpuShare();
  let stop = false;
  const loop = (async () => {
    while (!stop) {
      const { rows } = await svc.query(
        `SELECT pid, state, wait_event_type, wait_event FROM pg_stat_activity WHERE usename = 'authenticator' AND pid <> pg_backend_pid()`,
      );
      states.samples++;
      cpu.sample(rows.map((r) => Number(r.pid)));
      for (const r of rows) {
        if (r.state === "active" && !r.wait_event_type) states.running++;
        else if (r.state === "active") {
          states.waiting++;
          const w = `${r.wait_event_type}/${r.wait_event}`;
          waits.set(w, (waits.get(w) ?? 0) + 1);
        } else if (r.state === "idle in transaction") states.idleInRequest++;
        else states.idle++;
      }
      await new Promise((r) => setTimeout(r, 100));
    }
  })();
  return async () => {
    stop = true;
    await loop;
    const elu = performance.eventLoopUtilization(elu0);
    const rest = svc.restEventLoops().map((e, i) => {
      const active = e.active - rest0[i].active;
      return `${((active / Math.max(1, active + e.idle - rest0[i].idle)) * 100).toFixed(0)} %`;
    });
    const per = (n: number) => (n / Math.max(1, states.samples)).toFixed(1);
    const top = [...waits].sort((a, b) => b[1] - a[1]).slice(0, 3).map(([w, n]) => `${w} ${per(n)}`).join(", ");
    return [
      `  gateway sessions (mean of ${states.samples} samples): ${per(states.running)} running, ${per(states.waiting)} waiting in the database${top ? ` (${top})` : ""}, ` +
        `${per(states.idleInRequest)} idle inside a request (waiting on the gateway), ${per(states.idle)} idle`,
      `  this process's event loop (${withClients ? "gateway and clients" : "gateway"}${rest.length ? ", HTTP side" : ""}): busy ${(elu.utilization * 100).toFixed(0)} % of the load phase; ` +
        `machine load ${loadavg()[0].toFixed(1)} on ${availableParallelism()} cores`,
      ...(rest.length ? [`  the gateway's REST threads' event loops: busy ${rest.join(", ")} of the load phase`] : []),
      ...[cpu.line()].filter((l): l is string => l !== null),
    ];
  };
}

async function load(svc: Service): Promise<void> {
  const users = await Promise.all(Array.from({ length: LOAD_USERS }, (_, i) => signedUp(svc, `load-${i}@bench`)));
  const tokens = await Promise.all(users.map(async (u) => (await u.client.auth.getSession()).data.session?.access_token ?? ""));
  console.log(
    `\ngateway: ${svc.restThreads ? `REST requests on ${svc.restThreads} worker threads (a pool of 12 connections each); HTTP, keys, sessions and faults on this process's thread` : "all on this process's thread (one pool of 12 connections)"}`,
  );
  for (const where of ["in this process", "in worker threads"] as const) {
    const sampled = sampleLoad(svc, where === "in this process");
    const { times, refused } =
      where === "in this process" ? await loadInProcess(users, performance.now() + LOAD_SECONDS * 1000) : await loadInThreads(svc, tokens, LOAD_SECONDS * 1000);
    const bounds = await sampled();
    const every = Object.values(times).flat();
    console.log(`\nload: ${LOAD_USERS} users ${where} for ${LOAD_SECONDS} s through the gateway (loopback), ${every.length} calls`);
    console.log(`  ${"call".padEnd(44)} ${"calls".padStart(6)} ${"median".padStart(10)} ${"p99".padStart(10)} ${"max".padStart(10)}`);
    for (const [name, xs] of Object.entries(times)) {
      console.log(`  ${name.padEnd(44)} ${String(xs.length).padStart(6)} ${median(xs).toFixed(1).padStart(7)} ms ${pct(xs, 99).toFixed(1).padStart(7)} ms ${Math.max(...xs).toFixed(1).padStart(7)} ms`);
    }
    console.log(`  every call: median ${median(every).toFixed(1)} ms, p99 ${pct(every, 99).toFixed(1)} ms`);
    const slowest = Math.max(...every);
    console.log(`  slowest call ${slowest.toFixed(0)} ms; statement timeout ${AUTHENTICATED_TIMEOUT_MS} ms: ${slowest < AUTHENTICATED_TIMEOUT_MS ? "none over it" : "OVER IT"}`);
    for (const line of bounds) console.log(line);
    console.log(`  refused: ${refused.length}${refused.length ? "\n    " + [...new Set(refused)].slice(0, 10).join("\n    ") : ""}`);
    if (refused.length) process.exitCode = 1;
  }
}

export async function main({ service }: { service: BenchService }): Promise<void> {
  const after = service as Service;
  const dir = earlierMigrations();
  const before = (await startService({ migrationsDir: dir })) as unknown as Service;
  try {
    setFeedNames({ charName: (id) => NAMES.find((n) => rosterId(n) === id) ?? null, charOfMove: () => null, allDisplayNames: () => [...NAMES], idOfName: rosterId });
    console.log(`community bounds: 100,000 rows in each of two services (Node ${process.version})`);
    const sides = [await prepare("before (migrations to 0012)", before), await prepare("after (all migrations)", after)];
    for (let r = 0; r < ROUNDS + 2; r++) for (const s of r % 2 ? sides.slice().reverse() : sides) await measureRound(s, r >= 2);
    console.log(`\nmeasure: median of ${ROUNDS} rounds, the two services in turns`);
    for (const s of sides) {
      const base = median(s.plain);
      console.log(`  ${s.name}`);
      console.log(row("plain indexed SELECT of 30 rows", base, base));
      console.log(row("feed page (move notes, 30 items)", median(s.page), base));
      console.log(row("unread counts (six kinds)", median(s.counts), base));
    }
    await before.stop();
    await load(after);
  } finally {
    await before.stop();
    rmSync(dir, { recursive: true, force: true });
  }
}
