// Community feeds at scale: 100,000 shared rows over 1,000 users seeded in the real database, then
// one feed page (30 items) and the six unread counts through the pages' community layer, client,
// gateway and PostgreSQL, against a plain indexed SELECT of the 30 newest rows through the same
// gateway in the same run. Every page and count procedure is also timed in the database alone, and
// the plans of the two slowest are printed (auto_explain of the statements inside them).
// Usage: npm run bench:community   (node bench/service/run.mjs bench/community/feedBench.ts)
import pg from "pg";
import { createClient } from "@supabase/supabase-js";
import { configureCommunity } from "../../lib/community/env";
import { FEED_PROCS, invalidateUnread, loadFeedPage, resetFeedsForTests, setFeedNames, unreadCounts } from "../../lib/community/feeds";
import { FEED_KINDS, type FeedKind } from "../../lib/community/rows";
import { TEKKEN8_CHARACTERS } from "../../lib/characters/rosters";
import { MemoryStorage } from "../../lib/store/memoryStorage";
import { median, row, signedInClient, type BenchService } from "../service/serviceBench";

interface Service extends BenchService {
  serviceKey: string;
  connection: { host: string; port: number; database: string; user: string };
  query(sql: string, params?: unknown[]): Promise<{ rows: Record<string, unknown>[] }>;
}

const ROUNDS = 9;
const USERS = 1000;
// How the 100,000 rows are spread over the kinds the feeds read.
const SPREAD: Array<[table: string, n: number]> = [
  ["contrib_move_notes", 40_000],
  ["contrib_matchup_notes", 20_000],
  ["contrib_card_summary_items", 15_000],
  ["contrib_practice_items", 10_000],
  ["contrib_combos", 10_000],
  ["contrib_clips", 5_000],
];
const rosterId = (name: string) => name.toLowerCase().replace(/[^a-z0-9]+/g, "-");
const ROSTER = TEKKEN8_CHARACTERS.map(rosterId);

export async function seed(svc: Service, reader: string): Promise<void> {
  const q = (sql: string, params?: unknown[]) => svc.query(sql, params);
  await q(`INSERT INTO auth.users (id, email) SELECT gen_random_uuid(), 'author-' || g || '@bench' FROM generate_series(1, ${USERS}) g`);
  await q(`CREATE TEMP TABLE IF NOT EXISTS bench_authors AS SELECT row_number() OVER (ORDER BY id) - 1 AS k, id FROM auth.users WHERE email LIKE 'author-%@bench'`);
  await q(`INSERT INTO public.community_prefs (user_id, display_name, share_qc, share_cards, share_notes)
           SELECT id, 'player' || k, true, true, true FROM bench_authors`);
  // A row's author and character follow from its number; times spread over the last 90 days.
  const common = `FROM generate_series(1, $1::int) g JOIN bench_authors a ON a.k = g % ${USERS}`;
  const ch = `($2::text[])[1 + g % array_length($2::text[], 1)]`;
  const at = `now() - (g * interval '77 seconds')`;
  const chars = ROSTER;
  const n = Object.fromEntries(SPREAD);
  await q(`INSERT INTO public.contrib_move_notes (user_id, note_id, wavu_id, char_id, text, refs, lang, created_at, updated_at)
           SELECT a.id, 'n' || g, ${ch} || '-' || (g % 120), ${ch}, 'ノート ' || g || ' 確反を取る', NULL, 'ja', ${at}, ${at} ${common}`, [n.contrib_move_notes, chars]);
  await q(`INSERT INTO public.contrib_matchup_notes (user_id, note_id, char_id, text, refs, lang, created_at, updated_at)
           SELECT a.id, 'm' || g, ${ch}, '対策 ' || g, NULL, 'ja', ${at}, ${at} ${common}`, [n.contrib_matchup_notes, chars]);
  await q(`INSERT INTO public.contrib_card_summary_items (user_id, item_id, char_id, card_label, text, refs, lang, created_at, updated_at)
           SELECT a.id, 's' || g, ${ch}, '崩し', '意識 ' || g, NULL, 'ja', ${at}, ${at} ${common}`, [n.contrib_card_summary_items, chars]);
  await q(`INSERT INTO public.contrib_practice_items (user_id, item_id, name, memo, char_id, label, refs, lang, created_at, updated_at)
           SELECT a.id, 'p' || g, '練習 ' || g, NULL, ${ch}, '確反', NULL, 'ja', ${at}, ${at} ${common}`, [n.contrib_practice_items, chars]);
  await q(`INSERT INTO public.contrib_combos (user_id, combo_id, char_id, name, recipe, lang, created_at, updated_at)
           SELECT a.id, 'c' || g, ${ch}, 'コンボ ' || g, '1,2 > 3', 'ja', ${at}, ${at} ${common}`, [n.contrib_combos, chars]);
  await q(`INSERT INTO public.contrib_clips (user_id, clip_id, char_id, platform, source_key, url, title, lang, created_at, updated_at)
           SELECT a.id, 'v' || g, ${ch}, 'youtube', 'k' || g, 'https://example.com/v/' || g, 'clip ' || g, 'ja', ${at}, ${at} ${common}`, [n.contrib_clips, chars]);
  // Other users adopt every seventh move note and matchup note, one to four times each.
  await q(`INSERT INTO public.contrib_note_adoptions (adopter_uid, note_id, note_kind)
           SELECT a.id, x.id::text, x.kind FROM (
             SELECT id, 'move' AS kind, row_number() OVER () AS r FROM public.contrib_move_notes
             UNION ALL SELECT id, 'matchup', row_number() OVER () FROM public.contrib_matchup_notes) x
           CROSS JOIN generate_series(0, 3) j JOIN bench_authors a ON a.k = (x.r * 13 + j * 101) % ${USERS}
           WHERE x.r % 7 = 0 AND j <= x.r % 4 ON CONFLICT DO NOTHING`);
  // The reader has seen a fifth of the move notes, keeps 300 for later and adopted 200.
  await q(`INSERT INTO public.note_user_state (user_id, note_id, seen_at, later)
           SELECT $1::uuid, id::text, now(), r % 100 = 1 FROM (SELECT id, row_number() OVER (ORDER BY created_at) AS r FROM public.contrib_move_notes) x WHERE r % 5 = 0 OR r % 100 = 1`, [reader]);
  await q(`INSERT INTO public.contrib_note_adoptions (adopter_uid, note_id, note_kind)
           SELECT $1::uuid, id::text, 'move' FROM (SELECT id, row_number() OVER (ORDER BY created_at) AS r FROM public.contrib_move_notes) x WHERE r % 200 = 3
           ON CONFLICT DO NOTHING`, [reader]);
  await q("ANALYZE");
}

async function counted(svc: Service): Promise<string> {
  const { rows } = await svc.query(
    `SELECT (SELECT count(*) FROM auth.users WHERE email LIKE 'author-%@bench') AS users, ` +
      SPREAD.map(([t]) => `(SELECT count(*) FROM public.${t})`).join(" + ") +
      ` AS rows, (SELECT count(*) FROM public.contrib_note_adoptions) AS adoptions, (SELECT count(*) FROM public.note_user_state) AS states`,
  );
  const r = rows[0];
  return `${r.users} users, ${r.rows} community rows, ${r.adoptions} adoptions, ${r.states} read states`;
}

// One database session acting as the reader, the way the gateway runs a request.
async function readerSession(svc: Service, uid: string): Promise<pg.Client> {
  const c = new pg.Client({ ...svc.connection });
  await c.connect();
  await c.query("LOAD 'auto_explain'");
  await c.query("SELECT set_config('request.jwt.claims', $1, false)", [JSON.stringify({ sub: uid, role: "authenticated" })]);
  await c.query("SET ROLE authenticated");
  return c;
}

const pageParams = (kind: FeedKind) =>
  kind === "move"
    ? "p_lang => 'ja', p_state => 'unread', p_sort => 'new', p_limit => 30, p_offset => 0, p_excluded_chars => '{}', p_all_chars => $1"
    : "p_lang => 'ja', p_state => 'unread', p_sort => 'new', p_limit => 30, p_offset => 0, p_excluded_chars => '{}'";

// Calls per procedure in the database alone (the first is not counted): on a busy machine one call
// put off by the scheduler moves a median of a few.
const SQL_CALLS = 13;

async function timeSql(c: pg.Client, sql: string, params: unknown[]): Promise<number> {
  const xs: number[] = [];
  for (let r = 0; r < SQL_CALLS; r++) {
    const t = performance.now();
    await c.query(sql, params);
    xs.push(performance.now() - t);
  }
  return median(xs.slice(1));
}

/** The plans of the statements a procedure runs, caught from auto_explain's log lines. */
async function plansOf(c: pg.Client, sql: string, params: unknown[]): Promise<string[]> {
  const plans: string[] = [];
  const onNotice = (m: { message?: string }) => {
    if (m.message?.includes("Query Text:")) plans.push(m.message);
  };
  await c.query("RESET ROLE");
  await c.query(
    "SET auto_explain.log_min_duration = 2; SET auto_explain.log_analyze = on; SET auto_explain.log_buffers = on; " +
      "SET auto_explain.log_nested_statements = on; SET auto_explain.log_timing = on; SET client_min_messages = log",
  );
  await c.query("SET ROLE authenticated");
  c.on("notice", onNotice);
  try {
    await c.query(sql, params);
  } finally {
    c.off("notice", onNotice);
    await c.query("RESET ROLE");
    await c.query("SET auto_explain.log_min_duration = -1; SET client_min_messages = notice");
    await c.query("SET ROLE authenticated");
  }
  // The calls that only wrap the statement inside (a bare Result) add nothing.
  return plans.filter((p) => !/^\s*Query Text:\s*SELECT (public|toravel_admin)\.\w+\(/m.test(p));
}

export async function main({ service }: { service: BenchService }): Promise<void> {
  const svc = service as Service;
  const { client, userId } = await signedInClient(svc, "community-bench@test");
  let t = performance.now();
  await seed(svc, userId);
  const seeded = ((performance.now() - t) / 1000).toFixed(1);

  const names = TEKKEN8_CHARACTERS;
  setFeedNames({ charName: (id) => names.find((n) => rosterId(n) === id) ?? null, charOfMove: () => null, allDisplayNames: () => [...names], idOfName: rosterId });
  const storage = new MemoryStorage(Infinity);
  configureCommunity({ client: async () => client, configured: () => true, userId: async () => userId, consent: () => true, storage: () => storage, lang: () => "ja" });

  // The baseline: the same 30 newest rows by the created_at index, as the service role through the gateway.
  class NoSocket {
    constructor() {
      throw new Error("realtime is not used");
    }
  }
  const admin = createClient(svc.url, svc.serviceKey, {
    auth: { persistSession: false, autoRefreshToken: false },
    realtime: { transport: NoSocket as unknown as never },
  });
  const plain: number[] = [];
  const page: number[] = [];
  const counts: number[] = [];
  // One count on its own: the six above are six requests through the gateway at once.
  const oneCount: number[] = [];
  let shown = 0;
  let unreadMove = 0;
  for (let r = 0; r < ROUNDS + 2; r++) {
    t = performance.now();
    const base = await admin
      .from("contrib_move_notes")
      .select("id, wavu_id, char_id, text, refs, created_at, updated_at")
      .order("created_at", { ascending: false })
      .limit(30);
    const p = performance.now() - t;
    if (base.error || base.data.length !== 30) throw new Error("plain select failed: " + base.error?.message);

    t = performance.now();
    const got = await loadFeedPage("move", { tab: "unread", sort: "new", page: 1, pageSize: 30, excludedChars: [] });
    const f = performance.now() - t;
    shown = got.items.length;

    invalidateUnread();
    resetFeedsForTests();
    t = performance.now();
    const c = await unreadCounts();
    const u = performance.now() - t;
    if (!c) throw new Error("unread counts failed");
    unreadMove = c.move;
    t = performance.now();
    const one = await client.rpc(FEED_PROCS.move.unread, { p_lang: "ja" });
    const o = performance.now() - t;
    if (one.error) throw new Error("unread count failed: " + one.error.message);
    if (r >= 2) {
      plain.push(p);
      page.push(f);
      counts.push(u);
      oneCount.push(o);
    }
  }
  const base = median(plain);
  console.log(`community feeds: ${await counted(svc)} (seeded in ${seeded} s); median of ${ROUNDS} rounds (Node ${process.version})`);
  console.log(`  the reader's move-note page: ${shown} items; unread move notes: ${unreadMove}`);
  console.log(row("plain indexed SELECT of 30 rows", base, base));
  console.log(row("feed page (move notes, 30 items)", median(page), base));
  console.log(row("unread counts (six kinds)", median(counts), base));
  console.log(row("one unread count (move notes)", median(oneCount), base));

  // Each procedure in the database alone, as the reader.
  const db = await readerSession(svc, userId);
  try {
    const timed: Array<{ proc: string; ms: number; sql: string; params: unknown[] }> = [];
    const baseSql = "SELECT id, wavu_id, char_id, text, refs, created_at, updated_at FROM public.contrib_move_notes ORDER BY created_at DESC LIMIT 30";
    await db.query("RESET ROLE");
    const dbBase = await timeSql(db, baseSql, []);
    await db.query("SET ROLE authenticated");
    for (const kind of FEED_KINDS) {
      const procs = FEED_PROCS[kind];
      const pageSql = `SELECT public.${procs.page}(${pageParams(kind)})`;
      const pageArgs = kind === "move" ? [[...names]] : [];
      timed.push({ proc: procs.page, ms: await timeSql(db, pageSql, pageArgs), sql: pageSql, params: pageArgs });
      const countSql = `SELECT public.${procs.unread}(p_lang => 'ja')`;
      timed.push({ proc: procs.unread, ms: await timeSql(db, countSql, []), sql: countSql, params: [] });
    }
    // A state tab reads the reader's marks of that state (8,000 seen move notes here) and builds their rows.
    const seenSql = `SELECT public.${FEED_PROCS.move.page}(${pageParams("move").replace("p_state => 'unread'", "p_state => 'seen'")})`;
    timed.push({ proc: `${FEED_PROCS.move.page} (seen tab)`, ms: await timeSql(db, seenSql, [[...names]]), sql: seenSql, params: [[...names]] });
    console.log(`  in the database alone (median of ${SQL_CALLS - 1} calls):`);
    console.log(row("plain indexed SELECT of 30 rows", dbBase, dbBase));
    for (const x of timed) console.log(row(x.proc, x.ms, dbBase));
    const slowest = timed.slice().sort((a, b) => b.ms - a.ms).slice(0, 2);
    for (const x of slowest) {
      console.log(`\n=== EXPLAIN (ANALYZE, BUFFERS) inside ${x.proc} ===`);
      for (const plan of await plansOf(db, x.sql, x.params)) console.log(plan.replace(/^duration: [^\n]*\n/, ""));
    }
  } finally {
    await db.end();
  }
}
