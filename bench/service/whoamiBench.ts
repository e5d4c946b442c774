// The id guess over a full store of kept battles: 300,000 battles spread over the two days the
// copier keeps them, then signed-in users call `wavu-whoami` through the gateway's function route
// as the pages do (three logs of their own recent ranked matches), six calls at a time, plus heavy
// calls (ten logs, all in the busiest ten minutes, with name reads). Median and p99 per call kind,
// the slowest call against the statement timeout, and every refusal.
// Usage: npm run bench:whoami   (node bench/service/run.mjs bench/service/whoamiBench.ts)
//        WHOAMI_USERS changes the number of callers (each makes at most the service's 20 a day).
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import { median, type BenchService } from "./serviceBench";

interface Service extends BenchService {
  query(sql: string, params?: unknown[]): Promise<{ rows: Record<string, unknown>[] }>;
}

const BATTLES = 300_000;
const USERS = Number(process.env.WHOAMI_USERS ?? 30);
const CALLS_PER_USER = 20;
const AT_ONCE = 6;
const AUTHENTICATED_TIMEOUT_MS = 8000;
const CHARS = [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 28, 29, 32, 33, 34, 35, 36, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47];

class NoSocket {
  constructor() {
    throw new Error("realtime is not used");
  }
}

async function signedUp(svc: Service, email: string): Promise<SupabaseClient> {
  const client = createClient(svc.url, svc.anonKey, { auth: { persistSession: false, autoRefreshToken: false }, realtime: { transport: NoSocket as unknown as never } });
  const { error } = await client.auth.signUp({ email, password: "bench-" + email });
  if (error) throw error;
  return client;
}

function pct(xs: number[], p: number): number {
  const s = xs.slice().sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil((p / 100) * s.length) - 1)];
}

export async function main({ service }: { service: BenchService }): Promise<void> {
  const svc = service as Service;
  const now = Math.floor(Date.now() / 1000);
  const t = performance.now();
  // 20,000 players, ids and names derived from the player number; characters from the table.
  await svc.query(
    `INSERT INTO toravel_admin.wavu_replays (battle_id, battle_at, battle_type, winner, p1_polaris_id, p1_name, p1_chara_id, p1_rounds, p2_polaris_id, p2_name, p2_chara_id, p2_rounds)
     SELECT lpad(to_hex(i), 32, '0'), to_timestamp($1 - (i::bigint * 172800 / $2)), 2, 1 + (i % 2),
            'P' || lpad((i * 7 % 20000)::text, 11, '0'), 'Player ' || (i * 7 % 20000), ($3::int[])[1 + i % 42], 3,
            'P' || lpad((i * 13 % 20000)::text, 11, '0'), 'Player ' || (i * 13 % 20000), ($3::int[])[1 + (i / 42) % 42], 1
       FROM generate_series(1, $2) i`,
    [now, BATTLES, CHARS],
  );
  await svc.query("ANALYZE toravel_admin.wavu_replays");
  console.log(`wavu-whoami: ${BATTLES.toLocaleString("en")} kept battles seeded in ${((performance.now() - t) / 1000).toFixed(1)} s (Node ${process.version})`);

  // Each caller's logs are battles of one player in the last day, as the pages send them.
  const { rows } = await svc.query(
    `SELECT extract(epoch FROM battle_at)::bigint AS at, p1_chara_id AS my, p2_chara_id AS opp, CASE winner WHEN 1 THEN 1 ELSE -1 END AS res, p1_name AS name
       FROM toravel_admin.wavu_replays WHERE battle_at > now() - interval '1 day' ORDER BY battle_id LIMIT $1`,
    [USERS * CALLS_PER_USER * 3],
  );
  const busiest = Number(rows[0].at);
  const clients = await Promise.all(Array.from({ length: USERS }, (_, i) => signedUp(svc, `whoami-${i}@bench`)));
  const times = new Map<string, number[]>([["three logs (the pages' call)", []], ["ten logs with name reads (heavy)", []]]);
  const refused: string[] = [];
  let next = 0;
  const jobs = clients.flatMap((client, u) =>
    Array.from({ length: CALLS_PER_USER }, (_, k) => {
      const heavy = k % 5 === 4;
      const base = (u * CALLS_PER_USER + k) * 3;
      const logs = heavy
        ? Array.from({ length: 10 }, (_, j) => ({ at: busiest - j * 60, my: CHARS[j % 42], opp: CHARS[(j * 5) % 42], names: ["player" + j, "x" + j], oppNames: ["player " + (j + 1)] }))
        : rows.slice(base, base + 3).map((r) => ({ at: Number(r.at) + 20, my: Number(r.my), opp: Number(r.opp), res: Number(r.res), names: [String(r.name)] }));
      return { client, heavy, logs };
    }),
  );
  async function worker(): Promise<void> {
    while (next < jobs.length) {
      const job = jobs[next++];
      const s = performance.now();
      const { error } = await job.client.functions.invoke("wavu-whoami", { body: { logs: job.logs } });
      times.get(job.heavy ? "ten logs with name reads (heavy)" : "three logs (the pages' call)")!.push(performance.now() - s);
      if (error) refused.push(String((error as { message?: string }).message ?? error));
    }
  }
  await Promise.all(Array.from({ length: AT_ONCE }, worker));
  const every = [...times.values()].flat();
  console.log(`  ${USERS} users, ${every.length} calls, ${AT_ONCE} at a time, through the gateway (loopback)`);
  console.log(`  ${"call".padEnd(36)} ${"calls".padStart(6)} ${"median".padStart(10)} ${"p99".padStart(10)} ${"max".padStart(10)}`);
  for (const [name, xs] of times) {
    console.log(`  ${name.padEnd(36)} ${String(xs.length).padStart(6)} ${median(xs).toFixed(1).padStart(7)} ms ${pct(xs, 99).toFixed(1).padStart(7)} ms ${Math.max(...xs).toFixed(1).padStart(7)} ms`);
  }
  const slowest = Math.max(...every);
  console.log(`  slowest call ${slowest.toFixed(0)} ms; statement timeout ${AUTHENTICATED_TIMEOUT_MS} ms: ${slowest < AUTHENTICATED_TIMEOUT_MS ? "none over it" : "OVER IT"}`);
  console.log(`  refused: ${refused.length}${refused.length ? "\n    " + [...new Set(refused)].slice(0, 5).join("\n    ") : ""}`);
  if (refused.length) process.exitCode = 1;
}
