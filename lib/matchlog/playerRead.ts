// Who the opponent player is, from one `player-names` record: an id shown in the name area,
// a known opponent matched by name, or a best-guess name agreed on by several OCR readers.

import { cutChars } from "./stats";
import {
  isIdLike,
  matchName,
  nameSimilarity,
  normalizeName,
  steamIdOf,
  tekkenIdOf,
  type NameCandidate,
} from "./similarity";
import { NAME_READ_CHARS, NAME_READS_MAX, NAME_VOTES_MAX, type MatchLog, type NameVote, type PlayerSide } from "./types";

export interface PlayerNames {
  left?: unknown;
  right?: unknown;
  leftAll?: unknown;
  rightAll?: unknown;
  leftBy?: unknown;
  rightBy?: unknown;
  frames?: unknown;
  ms?: unknown;
  errors?: unknown;
  at?: unknown;
}

export interface PlayerRead {
  at: number;
  name: string;
  tekkenId?: string;
  noteKey?: string;
  score: number;
  matched: boolean;
  steamId?: string;
}

/** The members of an opponent record (local store) that the resolver reads. */
export interface OpponentName {
  name: string;
  seen?: string;
  source?: string;
}
export interface OpponentRecordLike {
  names?: OpponentName[];
  mergedInto?: string;
  steamIdReads?: string[];
}
export type OpponentMap = Readonly<Record<string, OpponentRecordLike>>;

export type OpponentCandidate = NameCandidate;

export interface NameReads {
  at: number;
  texts: string[];
  opp: string[];
  oppVotes: NameVote[];
}

export const FRESH_MS = 10_000;
export const RERESOLVE_MS = 240_000;
export const GUESS_THRESHOLD = 0.8;

const LOCAL_PREFIXES = ["name:", "read:", "steam:", "tid:"];
export function isLocalNoteKey(key: string): boolean {
  return typeof key === "string" && LOCAL_PREFIXES.some((p) => key.startsWith(p));
}

function textList(v: unknown): string[] {
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : [];
}

const hasOwn = (o: object, k: string) => Object.prototype.hasOwnProperty.call(o, k);

function recordAt(opponents: OpponentMap | null | undefined, key: string): OpponentRecordLike | undefined {
  if (!opponents || !hasOwn(opponents, key)) return undefined;
  const r = opponents[key];
  return r && typeof r === "object" ? r : undefined;
}

function namesOf(r: OpponentRecordLike | undefined): OpponentName[] {
  return Array.isArray(r?.names) ? r!.names.filter((n) => n && typeof n.name === "string") : [];
}

const isIdName = (name: string) => tekkenIdOf(name) !== null || steamIdOf(name) !== null || isIdLike(name);

/** The newest "wavu" name, else the newest name, leaving out names that `skip` rejects. */
export function opponentDisplayName(r: OpponentRecordLike | undefined, skip: (name: string) => boolean = () => false) {
  const names = namesOf(r).filter((n) => n.name.trim() !== "" && !skip(n.name));
  const newest = (list: OpponentName[]) =>
    list.reduce<OpponentName | undefined>((best, n) => (!best || (n.seen ?? "") > (best.seen ?? "") ? n : best), undefined);
  return (newest(names.filter((n) => n.source === "wavu")) ?? newest(names))?.name ?? "";
}

function strictMajority(values: readonly string[]): string | null {
  const counts = new Map<string, number>();
  for (const v of values) counts.set(v, (counts.get(v) ?? 0) + 1);
  for (const [v, n] of counts) if (n * 2 > values.length) return v;
  return null;
}

const foldTekkenKey = (s: string) => s.toLowerCase().replace(/o/g, "0").replace(/[il]/g, "1");

function sideLists(p: PlayerNames, oppSide: "left" | "right") {
  const names = textList(p[oppSide]).map(normalizeName).filter((s) => s !== "");
  const allRaw = textList(p[oppSide === "left" ? "leftAll" : "rightAll"]);
  const all = allRaw.length > 0 ? allRaw.map(normalizeName).filter((s) => s !== "") : names;
  return { names, all };
}

const opponentSideOf = (side: PlayerSide): "left" | "right" => (side === "2P" ? "left" : "right");

function emptyRead(at: number, steamId?: string): PlayerRead {
  const r: PlayerRead = { at, name: "", score: 0, matched: false };
  if (steamId) r.steamId = steamId;
  return r;
}

export function resolvePlayerRead(
  playerNames: PlayerNames | null | undefined,
  side: PlayerSide,
  candidates: readonly OpponentCandidate[],
  at: number,
  opponents: OpponentMap | null | undefined,
): PlayerRead | null {
  if (!playerNames || typeof playerNames !== "object") return null;
  const oppSide = opponentSideOf(side);
  const { names: S, all: A } = sideLists(playerNames, oppSide);
  const keys = opponents ? Object.keys(opponents) : [];
  const live = (k: string) => {
    const r = recordAt(opponents, k);
    return !!r && !r.mergedInto && !isLocalNoteKey(k);
  };

  if (S.some((s) => tekkenIdOf(s) !== null)) {
    const id = strictMajority(A.map(tekkenIdOf).filter((x): x is string => x !== null));
    if (!id || keys.length === 0) return emptyRead(at);
    let key: string;
    if (live(id)) key = id;
    else {
      const folded = foldTekkenKey(id);
      const near = keys.filter((k) => live(k) && foldTekkenKey(k) === folded);
      if (near.length === 1) key = near[0];
      else {
        const tidRec = recordAt(opponents, "tid:" + id);
        key = tidRec?.mergedInto && recordAt(opponents, tidRec.mergedInto) ? tidRec.mergedInto : "tid:" + id;
      }
    }
    const rec = recordAt(opponents, key);
    const read: PlayerRead = { at, name: opponentDisplayName(rec, isIdName), noteKey: key, score: 1, matched: !isLocalNoteKey(key) || !!rec };
    if (!isLocalNoteKey(key)) read.tekkenId = key;
    return order(read);
  }

  if (S.some((s) => steamIdOf(s) !== null)) {
    const id = strictMajority(A.map(steamIdOf).filter((x): x is string => x !== null));
    if (!id) return emptyRead(at);
    if (keys.length === 0) return emptyRead(at, id);
    // A record merged into another passes its Steam ids to the target; count the target once.
    const carriers = new Set<string>();
    for (const k of keys) {
      const r = recordAt(opponents, k)!;
      const carries =
        k === "steam:" + id ||
        (Array.isArray(r.steamIdReads) && r.steamIdReads.includes(id)) ||
        namesOf(r).some((n) => steamIdOf(n.name) === id);
      if (!carries) continue;
      carriers.add(r.mergedInto && recordAt(opponents, r.mergedInto) ? r.mergedInto : k);
    }
    if (carriers.size > 1) return emptyRead(at, id);
    const key = carriers.size === 1 ? [...carriers][0] : "steam:" + id;
    const rec = recordAt(opponents, key);
    const read: PlayerRead = {
      at,
      name: opponentDisplayName(rec, (n) => steamIdOf(n) !== null),
      noteKey: key,
      score: 1,
      matched: carriers.size === 1,
      steamId: id,
    };
    if (!isLocalNoteKey(key)) read.tekkenId = key;
    return order(read);
  }

  const m = matchName(S, candidates);
  if (m) {
    const read: PlayerRead = { at, name: m.name, score: m.score, matched: true };
    if (m.key.startsWith("id:")) {
      const key = m.key.slice(3);
      if (!isLocalNoteKey(key)) read.tekkenId = key;
      read.noteKey = key;
    }
    return order(read);
  }

  const guess = consensusName(playerNames, oppSide);
  return guess === null ? null : { at, name: guess, score: 0, matched: false };
}

// Stable member order keeps stored copies and test expectations readable.
function order(r: PlayerRead): PlayerRead {
  const out: PlayerRead = { at: r.at, name: r.name, score: r.score, matched: r.matched };
  if (r.tekkenId !== undefined) out.tekkenId = r.tekkenId;
  if (r.noteKey !== undefined) out.noteKey = r.noteKey;
  if (r.steamId !== undefined) out.steamId = r.steamId;
  return out;
}

export function opponentCandidates(
  opponents: OpponentMap | null | undefined,
  matchLogs: readonly Pick<MatchLog, "oppName">[],
): OpponentCandidate[] {
  const out: OpponentCandidate[] = [];
  const known = new Set<string>();
  for (const key of opponents ? Object.keys(opponents) : []) {
    const r = recordAt(opponents, key);
    if (!r || r.mergedInto) continue;
    const names = namesOf(r).filter((n) => n.name.trim() !== "" && steamIdOf(n.name) === null && tekkenIdOf(n.name) === null);
    if (names.length === 0) continue;
    for (const n of names) known.add(n.name);
    if (isLocalNoteKey(key)) out.push({ key: "id:" + key, names: [], weakNames: names.map((n) => n.name) });
    else
      out.push({
        key: "id:" + key,
        names: names.filter((n) => n.source === "wavu").map((n) => n.name),
        weakNames: names.filter((n) => n.source !== "wavu").map((n) => n.name),
      });
  }
  for (const log of matchLogs) {
    const name = typeof log.oppName === "string" ? log.oppName.trim() : "";
    if (!name || known.has(name) || steamIdOf(name) !== null || tekkenIdOf(name) !== null) continue;
    known.add(name);
    out.push({ key: "name:" + name, names: [], weakNames: [name] });
  }
  return out;
}

/** The note key a read stands for when it names no online id. */
export function noteKeyOfRead(read: PlayerRead | null | undefined): string | null {
  if (!read) return null;
  if (read.noteKey && isLocalNoteKey(read.noteKey)) return read.noteKey;
  if (read.tekkenId || read.matched || !read.name) return null;
  return "name:" + read.name;
}

// --- raw reads kept on the record --------------------------------------------------------------

export function nameReadsOf(p: PlayerNames, side: PlayerSide, at: number): NameReads {
  const oppSide = opponentSideOf(side);
  const ownSide = oppSide === "left" ? "right" : "left";
  const clean = (list: unknown) =>
    textList(list)
      .map((t) => cutChars(normalizeName(t), NAME_READ_CHARS))
      .filter((t) => t !== "");
  const all = textList(p[oppSide === "left" ? "leftAll" : "rightAll"]);
  const by = textList(p[oppSide === "left" ? "leftBy" : "rightBy"]);
  const votes: NameVote[] = [];
  all.forEach((raw, i) => {
    const t = cutChars(normalizeName(raw), NAME_READ_CHARS);
    if (!t) return;
    votes.push(by.length === all.length && by[i] ? { t, by: by[i] } : { t });
  });
  return {
    at,
    texts: clean(p[ownSide]).slice(0, NAME_READS_MAX),
    opp: clean(p[oppSide]).slice(0, NAME_READS_MAX),
    oppVotes: votes.slice(0, NAME_VOTES_MAX),
  };
}

export type NameReadFields = Pick<MatchLog, "yourNameReads" | "oppNameReads" | "oppNameVotes" | "nameReadBy">;

/** The raw-read members for a new match record, or nothing when the reads belong to an older versus screen. */
export function nameReadsForLog(
  nameReads: NameReads | null | undefined,
  vsAt: number,
  installationId: string,
): NameReadFields | undefined {
  if (!nameReads || typeof nameReads.at !== "number" || nameReads.at < vsAt - FRESH_MS) return undefined;
  const out: NameReadFields = {};
  const own = textList(nameReads.texts).map((t) => cutChars(t, NAME_READ_CHARS)).slice(0, NAME_READS_MAX);
  const opp = textList(nameReads.opp).map((t) => cutChars(t, NAME_READ_CHARS)).slice(0, NAME_READS_MAX);
  if (own.length > 0) out.yourNameReads = own;
  if (opp.length > 0) {
    out.oppNameReads = opp;
    const votes = (Array.isArray(nameReads.oppVotes) ? nameReads.oppVotes : [])
      .filter((v) => v && typeof v.t === "string" && v.t !== "")
      .slice(0, NAME_VOTES_MAX)
      .map((v) => (typeof v.by === "string" && v.by ? { t: cutChars(v.t, NAME_READ_CHARS), by: v.by } : { t: cutChars(v.t, NAME_READ_CHARS) }));
    if (votes.length > 0) out.oppNameVotes = votes;
  }
  if (installationId && Object.keys(out).length > 0) out.nameReadBy = installationId;
  return Object.keys(out).length > 0 ? out : undefined;
}

// --- consensus of the OCR readers --------------------------------------------------------------

const EDGE_TOKEN = new Set(["、", "。", "・", ",", "=", ":", ";", "|", "~", "′", "”", "“", "_", "-", "'", '"', "`"]);
const NOISE_TOKEN = new Set([...EDGE_TOKEN, "."]);
const NOISE_START = new Set([...NOISE_TOKEN, "」", "「"]);
const NOISE_END = new Set(["、", "。", "・", ",", "=", ":", ";", "|", "~", "′", "”", "“", "'", '"', "`"]);

const JP_CJK_RE = /[\u3040-\u309F\u30A0-\u30FF\p{Script=Han}]/u;
const JP_CJK_HANGUL_G = /[\u3040-\u309F\u30A0-\u30FF\p{Script=Han}\p{Script=Hangul}]/gu;
const HANGUL_G = /\p{Script=Hangul}/gu;
const LATIN_RE = /\p{Script=Latin}/u;

function stripEdgeTokens(text: string): string {
  const tokens = text.split(/\s+/u).filter((t) => t !== "");
  for (;;) {
    const before = tokens.length;
    if (tokens.length > 1 && EDGE_TOKEN.has(tokens[tokens.length - 1])) tokens.pop();
    if (tokens.length > 1 && EDGE_TOKEN.has(tokens[0])) tokens.shift();
    if (tokens.length === before) break;
  }
  return tokens.join(" ");
}

function mostlyHangul(text: string): boolean {
  const chars = Array.from(text.replace(/\s+/gu, ""));
  if (chars.length === 0) return false;
  return (text.match(HANGUL_G)?.length ?? 0) * 2 >= chars.length;
}

function countMatches(text: string, re: RegExp): number {
  return text.match(re)?.length ?? 0;
}

export function nameNoise(t: string): number {
  let noise = countMatches(t, /(?<=\p{Ll})I(?=\p{Ll})/gu) + countMatches(t, /(?<=\p{Script=Latin})0(?=\p{Script=Latin})/gu);
  const hasLatin = LATIN_RE.test(t);
  if (hasLatin) noise += countMatches(t, /[\u00C0-\u00FFŁł]/gu);
  if (hasLatin && JP_CJK_RE.test(t) && !/\p{Script=Latin}{3}/u.test(t)) noise += 1;
  for (const tok of t.split(/\s+/u)) if (tok !== "" && NOISE_TOKEN.has(tok)) noise += 0.5;
  const cps = Array.from(t);
  if (cps.length > 0 && NOISE_START.has(cps[0])) noise += 0.5;
  if (cps.length > 0 && NOISE_END.has(cps[cps.length - 1])) noise += 0.5;
  return noise;
}

/** The name most readers agree on, or null when no reader gave a usable text. */
export function consensusName(p: PlayerNames, oppSide: "left" | "right"): string | null {
  const all = textList(p[oppSide === "left" ? "leftAll" : "rightAll"]);
  const by = textList(p[oppSide === "left" ? "leftBy" : "rightBy"]);
  const raw: { text: string; by?: string }[] =
    all.length > 0 && by.length === all.length
      ? all.map((text, i) => ({ text, by: by[i] }))
      : textList(p[oppSide]).map((text) => ({ text }));
  let cands = raw
    .filter((c) => c.text.trim() !== "")
    .map((c) => ({ ...c, text: stripEdgeTokens(normalizeName(c.text)) }))
    .filter((c) => Array.from(c.text).length >= 2);
  if (cands.length === 0) return null;
  const hangul = cands.filter((c) => mostlyHangul(c.text));
  if (hangul.length > 0) cands = hangul;

  const richByReader = (reader: string | undefined) =>
    cands.some((c) => c.by !== reader && countMatches(c.text, JP_CJK_HANGUL_G) >= 2);
  const weights = cands.map((c) =>
    (c.by === "ko" || c.by === "cyr") && /^[\x20-\x7E]+$/.test(c.text) && !richByReader(c.by) ? 1.5 : 1,
  );

  let best: string | null = null;
  let bestScore = -Infinity;
  const done = new Set<string>();
  for (const c of cands) {
    const T = c.text;
    if (done.has(T)) continue;
    done.add(T);
    let heaviest = -1;
    cands.forEach((x, i) => {
      if (x.text === T && (heaviest < 0 || weights[i] > weights[heaviest])) heaviest = i;
    });
    let score = weights[heaviest] - 1;
    cands.forEach((x, i) => {
      if (i === heaviest) return;
      score += weights[i] * (x.text === T ? 1 : nameSimilarity(T, x.text));
    });
    score -= 0.6 * nameNoise(T);
    if (score > bestScore) {
      bestScore = score;
      best = T;
    }
  }
  return best;
}

