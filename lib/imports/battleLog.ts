// Street Fighter 6 battle log: the data document of the user's battle-log page on Buckler's Boot
// Camp, turned into import rows. Pure: the text and the user's profile number in, rows out, or the
// reason the document was refused (then nothing is imported).

import type { ImportRow } from "./reconcile";

/** Character tool names (lower-cased) of the battle log and their English names. */
export const SF6_TOOL_NAMES: Readonly<Record<string, string>> = {
  aki: "A.K.I.", alex: "Alex", arjun: "Arjun", blanka: "Blanka", cammy: "Cammy", chunli: "Chun-Li", cviper: "C.Viper",
  deejay: "Dee Jay", dhalsim: "Dhalsim", ed: "Ed", honda: "E.Honda", elena: "Elena", gouki: "Akuma", guile: "Guile",
  ingrid: "Ingrid", jamie: "Jamie", jp: "JP", juri: "Juri", ken: "Ken", kimberly: "Kimberly", lily: "Lily", luke: "Luke",
  mai: "Mai", manon: "Manon", marisa: "Marisa", rashid: "Rashid", ryu: "Ryu", sagat: "Sagat", terry: "Terry",
  vega: "M.Bison", yasmine: "Yasmine", zangief: "Zangief",
};

/** Larger documents are not a battle-log page; refused before parsing. */
export const BATTLE_LOG_MAX_CHARS = 16 * 1024 * 1024;

export type BattleLogRefusal = "too-large" | "not-json" | "status" | "no-list";

export type BattleLogRead =
  | {
      ok: true;
      rows: ImportRow[];
      /** Character id → English name, for the names met in this document. */
      charNames: Map<number, string>;
      /** The earliest positive upload time of the page (ms), or null. */
      earliestMs: number | null;
      /** Entries that gave no row (neither side is the user, no time, a character missing). */
      skipped: number;
    }
  | { ok: false; reason: BattleLogRefusal };

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const own = (o: Record<string, unknown>, k: string): unknown => (Object.prototype.hasOwnProperty.call(o, k) ? o[k] : undefined);

function idText(v: unknown): string {
  if (typeof v === "string") return v;
  if (typeof v === "number" && Number.isSafeInteger(v)) return String(v);
  return "";
}

interface Side {
  shortId: string;
  name: string;
  toolName: string;
  charId: number;
  rounds: number;
}

function readSide(info: unknown): Side | null {
  if (!isObject(info)) return null;
  const player = own(info, "player");
  const p = isObject(player) ? player : {};
  const tool = own(info, "playing_character_tool_name") ?? own(info, "character_tool_name");
  const id = own(info, "playing_character_id") ?? own(info, "character_id");
  if (typeof tool !== "string" || tool === "" || typeof id !== "number" || !Number.isSafeInteger(id)) return null;
  const rr = own(info, "round_results");
  const rounds = Array.isArray(rr) ? rr.filter((x) => typeof x === "number" && x !== 0).length : 0;
  const name = own(p, "fighter_id");
  return { shortId: idText(own(p, "short_id")), name: typeof name === "string" ? name : "", toolName: tool.toLowerCase(), charId: id, rounds };
}

export function readBattleLog(text: string, sid: string): BattleLogRead {
  if (typeof text !== "string" || text.length > BATTLE_LOG_MAX_CHARS) return { ok: false, reason: "too-large" };
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { ok: false, reason: "not-json" };
  }
  const props = isObject(doc) ? own(doc, "props") : undefined;
  const page = isObject(props) ? own(props, "pageProps") : undefined;
  const common = isObject(page) ? own(page, "common") : undefined;
  if (!isObject(common) || own(common, "statusCode") !== 200) return { ok: false, reason: "status" };
  const list = own(page as Record<string, unknown>, "replay_list");
  if (!Array.isArray(list)) return { ok: false, reason: "no-list" };

  const rows: ImportRow[] = [];
  const charNames = new Map<number, string>();
  let earliest: number | null = null;
  let skipped = 0;
  for (const entry of list) {
    if (!isObject(entry)) {
      skipped++;
      continue;
    }
    const up = own(entry, "uploaded_at");
    const upOk = typeof up === "number" && Number.isFinite(up) && up > 0 && up < 1e11;
    if (upOk && (earliest === null || up * 1000 < earliest)) earliest = up * 1000;
    const p1 = readSide(own(entry, "player1_info"));
    const p2 = readSide(own(entry, "player2_info"));
    for (const s of [p1, p2]) {
      const en = s ? SF6_TOOL_NAMES[s.toolName] : undefined;
      if (s && en && !charNames.has(s.charId)) charNames.set(s.charId, en);
    }
    const mine = p1 && p1.shortId === sid ? p1 : p2 && p2.shortId === sid ? p2 : null;
    if (!upOk || !p1 || !p2 || !mine) {
      skipped++;
      continue;
    }
    const opp = mine === p1 ? p2 : p1;
    if (opp.shortId === "") {
      skipped++;
      continue;
    }
    const at = new Date(up * 1000).toISOString();
    rows.push({
      battle_at: at,
      my_id: sid,
      my_char: mine.charId,
      my_power: null,
      my_rank: null,
      my_rounds: mine.rounds,
      opp_id: opp.shortId,
      opp_name: opp.name,
      opp_char: opp.charId,
      opp_power: null,
      opp_rank: null,
      opp_rounds: opp.rounds,
      result: mine.rounds > opp.rounds ? 1 : mine.rounds < opp.rounds ? -1 : 0,
      created_at: at,
      mode: own(entry, "replay_battle_type") === 1 ? "ranked" : "unranked",
    });
  }
  return { ok: true, rows, charNames, earliestMs: earliest, skipped };
}

/** The English names of the rows' characters, through the names met in the document. */
export function battleLogCharacterNames(read: Extract<BattleLogRead, { ok: true }>): string[] {
  const out = new Set<string>();
  for (const r of read.rows) {
    for (const id of [r.my_char, r.opp_char]) {
      const en = read.charNames.get(id);
      if (en) out.add(en);
    }
  }
  return [...out];
}

// --- the fetch schedule ------------------------------------------------------------------------

const SLOT_MS = 600_000;

/** 32-bit FNV-1a over the text's UTF-16 code units, modulo ten minutes: this installation's slot offset. */
export function battleLogSlotOffset(text: string): number {
  let h = 2166136261;
  for (let i = 0; i < text.length; i++) {
    h ^= text.charCodeAt(i);
    h = Math.imul(h, 16777619) >>> 0;
  }
  return h % SLOT_MS;
}

export function msToNextSlot(now: number, offset = 60_000): number {
  return Math.floor((now - offset) / SLOT_MS) * SLOT_MS + SLOT_MS + offset - now;
}

export function nextBattleLogFetchAt(text: string, now: number): number {
  return now + msToNextSlot(now, battleLogSlotOffset(text));
}
