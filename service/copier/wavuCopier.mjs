// The copier: reads the community replay-statistics service's public replay API and fills
// `wavu_matches` for the players registered in `wavu_players`. The deployment runs it on a schedule
// (every few minutes); one run walks forward from where the last run ended, in windows of 700 s,
// starting one window early so that battles the service published late are read again. Every write
// is keyed by the battle id, so overlapping windows and repeated runs add nothing twice.
//
//   WAVU_API_URL=https://... WAVU_DATABASE_URL=postgres://... node service/copier/wavuCopier.mjs
//
// Settings (environment): WAVU_API_URL (the service's address; required, http or https),
// WAVU_DATABASE_URL (a login that has the role wavu_copier), WAVU_LOOKBACK_S (first run: how far back
// to start, default 3600), WAVU_OVERLAP_S (default 700), WAVU_RETENTION_S (how long the read battles
// are kept for the id guess, default 172800).
//
// A run holds a database advisory lock, so two copiers never run at once (a run that finds it held
// ends at once with busy set); each window's request has a total deadline besides its idle timeout.
// A battle the tables cannot hold (a NUL or broken text, a number beyond its column, a name over
// NAME_MAX) is skipped and counted; it never stops its window or the runs after it.
//
// Platform account numbers exceed 2^53: they are read as text (exactJson) and written as text into
// numeric(20,0) columns, never through a JavaScript number.

import http from "node:http";
import https from "node:https";
import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import zlib from "node:zlib";
import pg from "pg";
import { parseExactJson } from "./exactJson.mjs";

export const WINDOW_S = 700;
const MAX_ANSWER_BYTES = 64 * 1024 * 1024;
const REQUEST_TIMEOUT_MS = 60_000;
/** The whole request, from asking to the last byte: a window is read every few seconds. */
const REQUEST_DEADLINE_MS = 120_000;
/** Player names longer than this are no TEKKEN names; the whoami name reads have the same cap. */
export const NAME_MAX = 64;
/** The key of the advisory lock a run holds (any fixed number; this one spells "wavu"). */
const RUN_LOCK = 0x77617675;

/** The service's character numbers that have a character; other numbers cannot be mapped. */
const KNOWN_CHARACTERS = new Set(
  Object.keys(JSON.parse(readFileSync(fileURLToPath(new URL("../../lib/imports/tekkenCharacters.json", import.meta.url)), "utf8"))).map(Number),
);

const BATTLE_ID = /^[0-9A-Fa-f]{32}$/;
const POLARIS_ID = /^[A-Za-z0-9]{12}$/;
const U64_MAX = 18446744073709551615n;

const INT4_MIN = -2147483648;
const INT4_MAX = 2147483647;
// Battle times the timestamp columns hold and the service could have recorded (2000 to 2100).
const AT_MIN = 946684800;
const AT_MAX = 4102444800;

const isInt = (v) => typeof v === "number" && Number.isSafeInteger(v);
const isInt4 = (v) => isInt(v) && v >= INT4_MIN && v <= INT4_MAX;
/** An optional integer column: absent or not an integer is null; an integer beyond int4 cannot be stored. */
const OUT_OF_RANGE = Symbol("out of range");
const int4OrNull = (v) => (!isInt(v) ? null : isInt4(v) ? v : OUT_OF_RANGE);
/** Text PostgreSQL can store: no NUL, no lone surrogate (it has no UTF-8 form). */
const storableText = (v) => typeof v === "string" && !v.includes("\u0000") && v.isWellFormed();

/** An unsigned 64-bit account number as decimal text, or null when absent or not one. */
function userIdText(v) {
  const t = typeof v === "number" && Number.isSafeInteger(v) ? String(v) : typeof v === "string" ? v : null;
  if (t === null || !/^\d{1,20}$/.test(t) || BigInt(t) > U64_MAX) return null;
  return BigInt(t).toString();
}

/**
 * One battle object of the API in the shape stored, or null when it lacks a field the copy needs or
 * names a character that has no entry. Unknown fields are ignored.
 */
export function readBattle(b) {
  if (!b || typeof b !== "object" || Array.isArray(b)) return null;
  if (typeof b.battle_id !== "string" || !BATTLE_ID.test(b.battle_id)) return null;
  if (!isInt(b.battle_at) || b.battle_at < AT_MIN || b.battle_at > AT_MAX || !isInt4(b.battle_type) || !isInt(b.winner)) return null;
  const side = (p) => {
    const id = b[`${p}_polaris_id`];
    const name = b[`${p}_name`];
    const chara = b[`${p}_chara_id`];
    const rounds = b[`${p}_rounds`];
    if (typeof id !== "string" || !POLARIS_ID.test(id) || !storableText(name) || name.length > NAME_MAX || !isInt(chara) || !isInt4(rounds)) return null;
    if (!KNOWN_CHARACTERS.has(chara)) return null;
    const power = int4OrNull(b[`${p}_power`]);
    const rank = int4OrNull(b[`${p}_rank`]);
    if (power === OUT_OF_RANGE || rank === OUT_OF_RANGE) return null;
    return { polaris_id: id.toUpperCase(), name, chara_id: chara, power, rank, rounds, user_id: userIdText(b[`${p}_user_id`]) };
  };
  const p1 = side("p1");
  const p2 = side("p2");
  if (!p1 || !p2) return null;
  if (b.winner !== 1 && b.winner !== 2 && p1.rounds !== p2.rounds) return null;
  const gameVersion = int4OrNull(b.game_version);
  const stage = int4OrNull(b.stage_id);
  if (gameVersion === OUT_OF_RANGE || stage === OUT_OF_RANGE) return null;
  return {
    battle_id: b.battle_id.toUpperCase(),
    battle_at: b.battle_at,
    battle_type: b.battle_type,
    game_version: gameVersion,
    stage_id: stage,
    winner: b.winner === 1 || b.winner === 2 ? b.winner : 0,
    p1,
    p2,
  };
}

/**
 * GET one window; answers the parsed list. Compressed answers are asked for and decoded. The request
 * fails after `idleMs` without a byte and after `deadlineMs` in all.
 */
export function fetchWindow(apiUrl, before, { idleMs = REQUEST_TIMEOUT_MS, deadlineMs = REQUEST_DEADLINE_MS } = {}) {
  const url = new URL("api/replays", apiUrl.endsWith("/") ? apiUrl : apiUrl + "/");
  url.searchParams.set("before", String(before));
  const lib = url.protocol === "https:" ? https : url.protocol === "http:" ? http : null;
  if (!lib) return Promise.reject(new Error("the replay API address must be http or https"));
  return new Promise((resolve, reject) => {
    const deadline = setTimeout(() => req.destroy(new Error(`replay API did not finish within ${deadlineMs} ms`)), deadlineMs);
    const settle = (fn) => (v) => {
      clearTimeout(deadline);
      fn(v);
    };
    resolve = settle(resolve);
    reject = settle(reject);
    const req = lib.get(url, { headers: { "Accept-Encoding": "gzip, deflate, br", Accept: "application/json" }, timeout: idleMs }, (res) => {
      if (res.statusCode !== 200) {
        res.resume();
        reject(new Error(`replay API answered ${res.statusCode} for before=${before}`));
        return;
      }
      const enc = String(res.headers["content-encoding"] ?? "identity").toLowerCase();
      const decoder = enc === "gzip" ? zlib.createGunzip() : enc === "deflate" ? zlib.createInflate() : enc === "br" ? zlib.createBrotliDecompress() : enc === "identity" ? null : undefined;
      if (decoder === undefined) {
        res.resume();
        reject(new Error(`replay API sent an unknown encoding ${enc}`));
        return;
      }
      const stream = decoder ? res.pipe(decoder) : res;
      // A request destroyed while the answer streams (deadline, size) fails the window.
      res.on("error", reject);
      res.on("aborted", () => reject(new Error("replay API answer was cut off")));
      const chunks = [];
      let size = 0;
      stream.on("data", (c) => {
        size += c.length;
        if (size > MAX_ANSWER_BYTES) {
          req.destroy(new Error("replay API answer too large"));
          return;
        }
        chunks.push(c);
      });
      stream.on("error", reject);
      stream.on("end", () => {
        try {
          const list = parseExactJson(Buffer.concat(chunks).toString("utf8"));
          if (!Array.isArray(list)) throw new Error("replay API answer is not a list");
          resolve(list);
        } catch (e) {
          reject(e);
        }
      });
    });
    req.on("timeout", () => req.destroy(new Error("replay API timed out")));
    req.on("error", reject);
  });
}

const SIDE_COLUMNS = ["polaris_id", "name", "chara_id", "power", "rank", "rounds", "user_id"];

const REPLAY_COLUMNS = ["battle_id", "battle_at", "battle_type", "game_version", "stage_id", "winner", ...SIDE_COLUMNS.map((c) => `p1_${c}`), ...SIDE_COLUMNS.map((c) => `p2_${c}`)];

/** Inserts battles into the kept battles; one JSON parameter, so account numbers stay text until read as numeric. */
function insertReplays(db, battles) {
  const rows = battles.map((b) => [
    b.battle_id, b.battle_at, b.battle_type, b.game_version, b.stage_id, b.winner,
    ...SIDE_COLUMNS.map((c) => b.p1[c]), ...SIDE_COLUMNS.map((c) => b.p2[c]),
  ]);
  return db.query(
    `INSERT INTO toravel_admin.wavu_replays (${REPLAY_COLUMNS.join(", ")})
     SELECT x->>0, to_timestamp((x->>1)::bigint), (x->>2)::int, (x->>3)::int, (x->>4)::int, (x->>5)::int,
            x->>6, x->>7, (x->>8)::int, (x->>9)::int, (x->>10)::int, (x->>11)::int, (x->>12)::numeric,
            x->>13, x->>14, (x->>15)::int, (x->>16)::int, (x->>17)::int, (x->>18)::int, (x->>19)::numeric
       FROM jsonb_array_elements($1::jsonb) x
     ON CONFLICT (battle_id) DO NOTHING`,
    [JSON.stringify(rows)],
  );
}

// A battle's own fault (a value a column or check refuses); anything else (the connection, a lock,
// a timeout) fails the window as before.
const isDataError = (e) => /^(22|23)/.test(String(e?.code ?? ""));

/**
 * Stores one window's battles and copies them to the registered players, in one transaction.
 * Answers {copied, refused}: a battle the database refuses is left out alone, never the window.
 */
async function storeWindow(db, battles, coveredUntil) {
  let copied = 0;
  let refused = 0;
  await db.query("BEGIN");
  try {
    if (battles.length > 0) {
      let kept = battles;
      await db.query("SAVEPOINT w");
      try {
        await insertReplays(db, battles);
      } catch (e) {
        if (!isDataError(e)) throw e;
        await db.query("ROLLBACK TO SAVEPOINT w");
        kept = [];
        for (const b of battles) {
          try {
            await db.query("SAVEPOINT b");
            await insertReplays(db, [b]);
            await db.query("RELEASE SAVEPOINT b");
            kept.push(b);
          } catch (e1) {
            if (!isDataError(e1)) throw e1;
            await db.query("ROLLBACK TO SAVEPOINT b");
            refused++;
          }
        }
      }
      if (kept.length > 0) copied = await copyToPlayers(db, "r.battle_id = ANY ($1::text[])", [kept.map((b) => b.battle_id)]);
    }
    await db.query(
      "INSERT INTO toravel_admin.wavu_copier_state (id, covered_until) VALUES (1, $1) ON CONFLICT (id) DO UPDATE SET covered_until = GREATEST(toravel_admin.wavu_copier_state.covered_until, EXCLUDED.covered_until)",
      [coveredUntil],
    );
    await db.query("COMMIT");
    return { copied, refused };
  } catch (e) {
    await db.query("ROLLBACK").catch(() => {});
    throw e;
  }
}

/** The stored battles matching `where` (over r), from each registered player's side, oldest first. */
async function copyToPlayers(db, where, params) {
  const side = (me, them, winner) => `
    SELECT p.user_id, r.battle_id, r.battle_at, r.${me}_polaris_id, r.${me}_chara_id, r.${me}_power, r.${me}_rank, r.${me}_rounds,
           r.${me}_user_id, r.${them}_polaris_id, r.${them}_name, r.${them}_chara_id, r.${them}_power, r.${them}_rank,
           r.${them}_rounds, r.${them}_user_id, CASE r.winner WHEN ${winner} THEN 1 WHEN 0 THEN 0 ELSE -1 END
      FROM toravel_admin.wavu_replays r JOIN public.wavu_players p ON upper(p.tekken_id) = r.${me}_polaris_id
     WHERE ${where}`;
  const res = await db.query(
    `INSERT INTO public.wavu_matches (user_id, battle_id, battle_at, my_id, my_char, my_power, my_rank, my_rounds, my_user_id,
                                      opp_id, opp_name, opp_char, opp_power, opp_rank, opp_rounds, opp_user_id, result)
     SELECT * FROM (${side("p1", "p2", 1)} UNION ALL ${side("p2", "p1", 2)}) s ORDER BY 3, 2
     ON CONFLICT (user_id, battle_id) DO NOTHING`,
    params,
  );
  return res.rowCount ?? 0;
}

/**
 * One run. db: a connected pg client (role wavu_copier). Answers {windows, read, stored (new rows of
 * wavu_matches), skipped, busy}; busy: another run holds the lock, and this one did nothing.
 * `now` is Unix seconds. fetch(apiUrl, before) reads one window (fetchWindow by default).
 */
export async function runCopier({ db, apiUrl, now = Math.floor(Date.now() / 1000), lookback = 3600, overlap = WINDOW_S, retention = 172_800, fetch = fetchWindow }) {
  if (!apiUrl) throw new Error("WAVU_API_URL is not set");
  const { rows: lock } = await db.query("SELECT pg_try_advisory_lock($1) AS got", [RUN_LOCK]);
  if (!lock[0].got) return { windows: 0, read: 0, stored: 0, skipped: 0, busy: true };
  try {
    return await runLocked({ db, apiUrl, now, lookback, overlap, retention, fetch });
  } finally {
    await db.query("SELECT pg_advisory_unlock($1)", [RUN_LOCK]).catch(() => {});
  }
}

async function runLocked({ db, apiUrl, now, lookback, overlap, retention, fetch }) {
  const { rows } = await db.query("SELECT covered_until FROM toravel_admin.wavu_copier_state WHERE id = 1");
  const covered = rows.length ? Number(rows[0].covered_until) : null;
  const start = covered === null ? now - lookback : Math.min(covered, now) - overlap;
  const out = { windows: 0, read: 0, stored: 0, skipped: 0, busy: false };

  // Players who registered since the last run get the battles still kept for them.
  if (covered !== null) out.stored += await copyToPlayers(db, "p.updated_at >= to_timestamp($1) AND r.battle_at >= to_timestamp($2)", [covered - overlap, now - retention]);

  for (let before = Math.min(start + WINDOW_S, now); ; before = Math.min(before + WINDOW_S, now)) {
    const list = await fetch(apiUrl, before);
    const battles = [];
    for (const item of list) {
      const b = readBattle(item);
      // The window is the API's own: keep to it even if an answer strays.
      if (b && b.battle_at > before - WINDOW_S && b.battle_at <= before) battles.push(b);
      else out.skipped++;
    }
    out.read += list.length;
    const stored = await storeWindow(db, battles, before);
    out.stored += stored.copied;
    out.skipped += stored.refused;
    out.windows++;
    if (before >= now) break;
  }
  await db.query("DELETE FROM toravel_admin.wavu_replays WHERE battle_at < to_timestamp($1)", [now - retention]);
  return out;
}

if (process.argv[1] && fileURLToPath(import.meta.url) === process.argv[1]) {
  const env = process.env;
  const num = (v, d) => (v && /^\d+$/.test(v) ? Number(v) : d);
  const db = new pg.Client({ connectionString: env.WAVU_DATABASE_URL });
  db.connect()
    .then(() =>
      runCopier({
        db,
        apiUrl: env.WAVU_API_URL ?? "",
        lookback: num(env.WAVU_LOOKBACK_S, 3600),
        overlap: num(env.WAVU_OVERLAP_S, WINDOW_S),
        retention: num(env.WAVU_RETENTION_S, 172_800),
      }),
    )
    .then((r) => {
      if (r.busy) console.log("wavu copier: another run is in progress; nothing done");
      else console.log(`wavu copier: ${r.windows} windows, ${r.read} battles read, ${r.skipped} skipped, ${r.stored} new`);
      return db.end();
    })
    .catch((e) => {
      console.error(`wavu copier: ${e?.message ?? e}`);
      process.exitCode = 1;
      return db.end().catch(() => {});
    });
}
