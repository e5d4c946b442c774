// Move search: one filter for the move palette, the all-move dialog and the search page. A query is
// read as a command (standard or ten-key, with motion shortcuts and stance entries) when it can be,
// else as text over names, commands, stance words, detail tags and readings.
import { readSettings } from "../store/localStore";
import { currentLang, currentNotation, tagLabel, type Lang, type Notation } from "../texts/texts";
import { fromTenkey, isHeatCommand, parseCommand, type CommandStep } from "./commandNotation";
import { frameDataVersion, isSf6Data } from "./dataSource";
import {
  blockFrameOf,
  characterOfMove,
  findMove,
  hasJaName,
  isBuffMove,
  isHeatConsumer,
  isHidden,
  isStanceMove,
  moveDetail,
  moveDisplayName,
  moveReading,
} from "./framedata";
import { isBuffCode, stanceEnglishName, stanceEntriesOf, stanceName } from "./stanceGlossary";
import type { MoveRecord } from "./types";
import { characterPartOfKey } from "./wavuId";

export type StepLevel = "easy" | "ok" | "hard";

export interface MoveFilter {
  q: string;
  lvls: Set<string>;
  flags: Set<string>;
  sortKey: "su" | "blk" | null;
  sortDir: "asc" | "desc" | null;
  stepL: "easy" | "hard" | null;
  stepR: "easy" | "hard" | null;
  steps: Record<string, { l?: string; r?: string }>;
  suMax: number | null;
  suRange: [number, number] | null;
}

export function emptyFilter(): MoveFilter {
  return {
    q: "", lvls: new Set(), flags: new Set(), sortKey: null, sortDir: null, stepL: null, stepR: null, steps: {},
    suMax: null, suRange: null,
  };
}

export const FLAG_WORDS_T8 = ["multi", "single", "plus", "ws", "fc", "ss", "stance", "buff", "he", "hom", "pc", "trn", "bbr"] as const;
export const FLAG_WORDS_SF6 = ["multi", "single", "plus", "inv", "armor", "proj"] as const;

export function flagWords(): readonly string[] {
  return isSf6Data() ? FLAG_WORDS_SF6 : FLAG_WORDS_T8;
}

/** Stance codes that can also be entered by a motion: character part of the key → code → motions. */
export const MOTION_SHORTCUTS: Readonly<Record<string, Readonly<Record<string, readonly string[]>>>> = {
  Bryan: { SLS: ["qcf"] },
  Lili: { DEW: ["qcf"] },
  Feng: { CD: ["qcf"] },
  Dragunov: { SNK: ["qcf"] },
  Lee: { MS: ["f,n"] },
  King: { CD: ["f,n,d,df"] },
  Hwoarang: { CD: ["f,n,d,df"] },
  Reina: { WGS: ["f,n,d,df", "df+3"] },
  Bob: { US: ["f,n,d,df"] },
  Paul: { CD: ["d,df", "qcf"], DPD: ["d,db,b,df", "d,df,f,df"] },
};

// ---------------------------------------------------------------- text helpers

export function nfkc(text: string): string {
  return String(text ?? "").normalize("NFKC");
}

/** NFKC, katakana as hiragana, and "ー", "・" and blanks removed: how Japanese text is compared. */
export function foldKana(text: string): string {
  return nfkc(text)
    .replace(/[\u30A1-\u30F6]/g, (c) => String.fromCharCode(c.charCodeAt(0) - 0x60))
    .replace(/[ー・\s]/g, "");
}

export function moveSearchLabel(move: Pick<MoveRecord, "id" | "name">, lang: Lang = currentLang()): string {
  return moveDisplayName(move.id, lang) ?? move.name ?? "";
}

/** Filter words spoken in a Japanese card label ("下段", "ヒート", …); null when none is found. */
export function spokenFilter(text: string): Partial<MoveFilter> | null {
  const s = String(text ?? "");
  const lvls = new Set<string>();
  const flags = new Set<string>();
  if (s.includes("上段")) lvls.add("h");
  if (s.includes("中段")) lvls.add("m");
  if (s.includes("下段")) lvls.add("l");
  if (s.includes("投げ")) lvls.add("t");
  if (s.includes("ヒート")) flags.add("he");
  if (s.includes("ホーミング")) flags.add("hom");
  if (s.includes("パワ")) flags.add("pc");
  if (s.includes("トルネード")) flags.add("trn");
  if (s.includes("有利")) flags.add("plus");
  if (lvls.size === 0 && flags.size === 0) return null;
  return { lvls, flags };
}

export function movesForLabel(moves: readonly MoveRecord[], text: string): MoveRecord[] {
  const part = spokenFilter(text);
  return part ? filterMoves(moves, { ...emptyFilter(), ...part }) : [];
}

export function hasActiveFilter(f: Pick<MoveFilter, "lvls" | "flags" | "stepL" | "stepR">): boolean {
  return f.lvls.size > 0 || f.flags.size > 0 || f.stepL !== null || f.stepR !== null;
}

// ---------------------------------------------------------------- step matchers

export interface StepMatcher {
  pre: string[];
  dir: string;
  buttons: number[];
  alts: StepMatcher[];
}

const lowerWords = (s: string) => s.split(/\s+/).filter(Boolean).map((w) => w.toLowerCase());

function stepToMatcher(step: CommandStep, pre: string[]): StepMatcher {
  return { pre, dir: step.dir, buttons: [...step.buttons], alts: [] };
}

/** A parsed command as matchers, one per input step; null when the command reads as no input. */
export function commandMatchers(cmd: string): StepMatcher[] | null {
  const parsed = parseCommand(cmd);
  if (!parsed.ok) return null;
  const out: StepMatcher[] = [];
  let pending = parsed.stance ? lowerWords(parsed.stance) : [];
  for (const step of parsed.steps) {
    const pre = [...pending, ...lowerWords(step.stance), ...(step.state ? [step.state] : [])];
    if (step.motion.length > 0) {
      step.motion.forEach((dir, i) => {
        const last = i === step.motion.length - 1;
        out.push({ pre: i === 0 ? pre : [], dir, buttons: last ? [...step.buttons] : [], alts: [] });
      });
      pending = [];
    } else if (step.alts.length > 1) {
      const alts = step.alts.filter((a) => a.dir !== "" || a.buttons.length > 0).map((a) => stepToMatcher(a, [...pre, ...lowerWords(a.stance)]));
      out.push({ pre, dir: step.dir, buttons: [...step.buttons], alts });
      pending = [];
    } else if (step.dir !== "" || step.buttons.length > 0) {
      out.push(stepToMatcher(step, pre));
      pending = [];
    } else pending = pre;
  }
  return out.length ? out : null;
}

function matcherMatches(q: StepMatcher, c: StepMatcher): boolean {
  if (q.alts.length > 0) return q.alts.some((a) => matcherMatches(a, c));
  if (c.alts.length > 0) return c.alts.some((a) => matcherMatches(q, a));
  if (!q.pre.every((w) => c.pre.includes(w))) return false;
  if (q.dir !== c.dir) return false;
  if (q.buttons.length === 0) return true;
  if (q.buttons.length !== 1 && q.buttons.length !== c.buttons.length) return false;
  return q.buttons.every((b) => c.buttons.includes(b));
}

/** The query's matchers against the command's leading matchers, in order. */
export function wordMatchesCommand(query: readonly StepMatcher[], command: readonly StepMatcher[]): boolean {
  const walk = (qi: number, ci: number): boolean => {
    if (qi === query.length) return true;
    if (ci >= command.length) return false;
    const q = query[qi];
    const c = command[ci];
    if (matcherMatches(q, c) && walk(qi + 1, ci + 1)) return true;
    // `f+1` also matches a direction step followed by a button step (`qcf,1`).
    const next = command[ci + 1];
    if (
      q.dir !== "" && q.buttons.length > 0 && q.alts.length === 0 && c.alts.length === 0 && c.buttons.length === 0 &&
      c.dir === q.dir && next && next.dir === "" && next.alts.length === 0 && q.pre.every((w) => c.pre.includes(w)) &&
      matcherMatches({ ...q, dir: "", pre: [] }, next)
    ) return walk(qi + 1, ci + 2);
    return false;
  };
  return walk(0, 0);
}

// ---------------------------------------------------------------- query words

const DIR_TOKENS = ["df", "db", "uf", "ub", "f", "b", "d", "u", "n"];

function directionRun(run: string): string[] | null {
  const out: string[] = [];
  let i = 0;
  const low = run.toLowerCase();
  while (i < low.length) {
    const pair = low.slice(i, i + 2);
    if (pair.length === 2 && DIR_TOKENS.slice(0, 4).includes(pair)) {
      out.push(run.slice(i, i + 2));
      i += 2;
    } else if (DIR_TOKENS.slice(4).includes(low[i])) {
      out.push(run[i]);
      i++;
    } else return null;
  }
  return out;
}

const BUTTON_NAME = /(WP|WK|LP|RP|LK|RK)/i;

/** One query word as the standard command it stands for, before parsing. */
export function queryWordCommand(word: string, notation: Notation, stanceCodes: readonly string[]): string | null {
  let w = word;
  if (notation === "tenkey") {
    const t = fromTenkey(w, stanceCodes);
    if (t === null) return null;
    w = t;
  } else if (BUTTON_NAME.test(w)) {
    const t = fromTenkey(w, stanceCodes);
    if (t !== null) w = t;
  }
  w = w.replace(/[A-Za-z]+/g, (run) => {
    const dirs = directionRun(run);
    return dirs && dirs.length >= 2 ? dirs.join(",") : run;
  });
  w = w.replace(/(^|[^A-Za-z0-9])(df|db|uf|ub|f|b|d|u|n)(?=[1-4])/gi, "$1$2+");
  w = w.replace(/([1-4])(?=[1-4])/g, "$1,");
  return w;
}

const wordCache = new Map<string, StepMatcher[] | null>();

function wordMatchers(word: string, notation: Notation, stanceCodes: readonly string[]): StepMatcher[] | null {
  const key = `${notation}\u0001${stanceCodes.join(" ")}\u0001${word}`;
  if (wordCache.has(key)) return wordCache.get(key) ?? null;
  const cmd = queryWordCommand(word, notation, stanceCodes);
  const out = cmd === null ? null : commandMatchers(cmd);
  if (wordCache.size > 5000) wordCache.clear();
  wordCache.set(key, out);
  return out;
}

function wordAlternatives(word: string, notation: Notation, stanceCodes: readonly string[]): StepMatcher[][] {
  const alts: StepMatcher[][] = [];
  const own = wordMatchers(word, notation, stanceCodes);
  if (own) alts.push(own);
  const joined = word.replace(/(WP|WK|LP|RP|LK|RK)(?=(WP|WK|LP|RP|LK|RK))/gi, "$1+");
  if (joined !== word) {
    const j = wordMatchers(joined, notation, stanceCodes);
    if (j) alts.push(j);
  }
  if (alts.length === 0 && /[lrw]$/i.test(word)) {
    for (const b of ["P", "K"]) {
      const m = wordMatchers(word + b, notation, stanceCodes);
      if (m) alts.push(m);
    }
  }
  return alts;
}

// ---------------------------------------------------------------- prepared moves

interface PreparedMove {
  version: number;
  commands: StepMatcher[][];
  stanceCodes: string[];
  codesKey: string;
  /** Not hidden and named in Japanese: the first test of the filter. */
  visible: boolean;
  texts: Map<string, { hay: string; folded: string }>;
  /** Street Fighter 6: the classic command's alternatives as tokens, and the modern command's; made on first use. */
  classic?: string[][];
  modern?: string[][];
}

// Kept on the record itself: a property read is cheaper than a map look-up on every query.
const PREPARED = Symbol("preparedMove");
type WithPrepared = MoveRecord & { [PREPARED]?: PreparedMove };

function stanceWordsOf(move: MoveRecord, lang: Lang, charId: string | null): string[] {
  const codes: string[] = [];
  for (const m of move.cmd.matchAll(/(?:^|[,~:]\s*)((?:[A-Za-z][A-Za-z0-9]{0,7}\.)+)/g)) {
    for (const c of m[1].split(".").filter(Boolean)) codes.push(c);
  }
  const state = /^h?(ws|wr|cd)/i.exec(move.cmd);
  if (state) codes.push(state[1]);
  for (const e of stanceEntriesOf(move.id)) codes.push(e.st);
  const out: string[] = [];
  for (const code of new Set(codes)) {
    if (isBuffCode(code)) continue;
    const ja = stanceName(code, charId) ?? stanceName(code.toUpperCase(), charId);
    if (!ja) continue;
    if (lang === "ja") out.push(ja.endsWith("中") ? ja : ja + "中");
    else out.push(stanceEnglishName(ja) ?? ja);
  }
  return out;
}

function prepare(move: MoveRecord): PreparedMove {
  const v = frameDataVersion();
  const have = (move as WithPrepared)[PREPARED];
  if (have && have.version === v) return have;
  const shortcuts = MOTION_SHORTCUTS[characterPartOfKey(move.id)];
  const withVariants = (cmd: string) => {
    const list = [cmd];
    const m = /^([A-Za-z][A-Za-z0-9]{0,7})\.(.+)$/.exec(cmd);
    if (shortcuts && m && Object.hasOwn(shortcuts, m[1])) for (const motion of shortcuts[m[1]]) list.push(`${motion},${m[2]}`);
    return list;
  };
  const candidates = [...withVariants(move.cmd)];
  for (const e of stanceEntriesOf(move.id)) if (e.cmd) candidates.push(...withVariants(e.cmd));
  const codes = new Set<string>();
  for (const c of candidates) for (const m of c.matchAll(/([A-Za-z][A-Za-z0-9]{0,7})\./g)) codes.add(m[1]);
  const stanceCodes = [...codes].sort((a, b) => b.length - a.length);
  const out: PreparedMove = {
    version: v,
    commands: candidates.map(commandMatchers).filter((m): m is StepMatcher[] => m !== null),
    stanceCodes,
    codesKey: stanceCodes.join(" "),
    visible: !isHidden(move.id) && hasJaName(move.id),
    texts: new Map(),
  };
  Object.defineProperty(move, PREPARED, { value: out, writable: true, configurable: true, enumerable: false });
  return out;
}

function moveTexts(move: MoveRecord, p: PreparedMove, lang: Lang, listChar: string | null): { hay: string; folded: string } {
  const have = p.texts.get(lang);
  if (have) return have;
  const charId = listChar ?? characterOfMove(move.id);
  const parts = [moveSearchLabel(move, lang), move.cmd, ...stanceWordsOf(move, lang, charId), ...moveDetail(move.id, lang).tags];
  if (lang === "ja") parts.push(moveReading(move.id) ?? "");
  if (isSf6Data()) {
    parts.push(lang === "ja" ? (move.cond?.ja ?? "") : (move.cond?.en ?? ""));
    for (const code of Object.keys(move.tags)) if (code.startsWith("s6")) parts.push(tagLabel(code, lang));
    if (move.cmdM) parts.push(move.cmdM);
  }
  const hay = parts.filter(Boolean).join("\u0001").toLowerCase();
  const out = { hay, folded: foldKana(hay) };
  p.texts.set(lang, out);
  return out;
}

// ---------------------------------------------------------------- the matcher

export interface CompiledQuery {
  /** Word alternatives per set of stance codes, filled as moves ask. */
  alts: Map<string, StepMatcher[][][] | null>;
  raw: string;
  lower: string;
  folded: string;
  structured: boolean;
  words: string[];
  notation: Notation;
  lang: Lang;
  /** Street Fighter 6: the query read as commands, made on first use. */
  sf6?: Sf6Query;
}

const STRUCTURED = /^[A-Za-z0-9.+,~:*_ ]+$/;

export function compileQuery(query: string, notation?: Notation, lang?: Lang): CompiledQuery {
  notation ??= currentNotation(readSettings());
  lang ??= currentLang();
  const raw = nfkc(query).trim();
  return {
    alts: new Map(),
    raw,
    lower: raw.toLowerCase(),
    folded: foldKana(raw.toLowerCase()),
    structured: STRUCTURED.test(raw),
    words: raw.split(/\s+/).filter(Boolean),
    notation,
    lang,
  };
}

const listPrepared = new WeakMap<readonly MoveRecord[], { version: number; items: PreparedMove[] }>();

/** The prepared form of every row of a list, made once per list and data version. */
function preparedList(moves: readonly MoveRecord[]): PreparedMove[] {
  const v = frameDataVersion();
  let entry = listPrepared.get(moves);
  if (!entry || entry.version !== v) {
    entry = { version: v, items: moves.map(prepare) };
    listPrepared.set(moves, entry);
  }
  return entry.items;
}

function matchT8(move: MoveRecord, p: PreparedMove, q: CompiledQuery, charId: string | null): boolean {
  if (q.structured) {
    let perWord = q.alts.get(p.codesKey);
    if (perWord === undefined) {
      const list = q.words.map((w) => wordAlternatives(w, q.notation, p.stanceCodes));
      perWord = list.every((alts) => alts.length > 0) ? list : null;
      q.alts.set(p.codesKey, perWord);
    }
    if (perWord) return perWord.every((alts) => alts.some((a) => p.commands.some((c) => wordMatchesCommand(a, c))));
  }
  return textMatch(move, p, q, charId);
}

function textMatch(move: MoveRecord, p: PreparedMove, q: CompiledQuery, charId: string | null): boolean {
  const t = moveTexts(move, p, q.lang, charId);
  return t.hay.includes(q.lower) || (q.folded !== "" && t.folded.includes(q.folded));
}

export function matchCompiled(move: MoveRecord, q: CompiledQuery, charId: string | null = null, p: PreparedMove = prepare(move)): boolean {
  if (q.raw === "") return true;
  return isSf6Data() ? matchSf6(move, p, q) : matchT8(move, p, q, charId);
}

// ---------------------------------------------------------------- Street Fighter 6

const MODERN_TOKENS = ["ATK×2", "ATK×3", "(HOLD)", "THROW", "AUTO", "ATK", "SP", "DI", "DP", "HD", "360", "720", "[1]", "[2]", "[3]", "[4]", "[6]", "[7]", "[8]", "[9]", "L", "M", "H", ">", "1", "2", "3", "4", "5", "6", "7", "8", "9"];
const BUTTON_LIKE = new Set(["L", "M", "H", "SP", "ATK", "ATK×2", "ATK×3", "DI", "DP", "THROW", "HD"]);

function tokenize(text: string, tokens: readonly string[]): string[] | null {
  const out: string[] = [];
  let i = 0;
  while (i < text.length) {
    const t = tokens.find((tok) => text.startsWith(tok, i));
    if (!t) return null;
    out.push(t);
    i += t.length;
  }
  return out;
}

export function modernQueryTokens(query: string): string[] | null {
  const s = nfkc(query)
    .replace(/攻撃/g, "ATK")
    .replace(/投げ/g, "THROW")
    .replace(/ホールド|\(hold\)|hold/gi, "(HOLD)")
    .replace(/[x×]2/gi, "×2")
    .replace(/[x×]3/gi, "×3")
    .replace(/弱/g, "L")
    .replace(/中/g, "M")
    .replace(/強/g, "H")
    .replace(/[\s+]/g, "")
    .replace(/~/g, ">")
    .toUpperCase();
  if (s === "") return null;
  const toks = tokenize(s, MODERN_TOKENS);
  if (!toks) return null;
  if (toks.length === 1 && ["L", "M", "H", "ATK"].includes(toks[0])) return null;
  return toks;
}

function modernAlternatives(cmdM: string): string[][] {
  const out: string[][] = [];
  for (const alt of cmdM.split("/")) {
    const toks = tokenize(alt.replace(/\(hold\)/gi, "(HOLD)").replace(/[\s+]/g, "").toUpperCase(), MODERN_TOKENS);
    if (toks) out.push(toks);
  }
  return out;
}

function modernMatches(q: readonly string[], alts: readonly string[][]): boolean {
  for (const toks of alts) {
    for (let i = 0; i + q.length <= toks.length; i++) {
      if (i !== 0 && toks[i - 1] !== ">") continue;
      if (!q.every((t, k) => toks[i + k] === t)) continue;
      const after = toks[i + q.length];
      if (BUTTON_LIKE.has(q[q.length - 1]) && after !== undefined && BUTTON_LIKE.has(after)) continue;
      return true;
    }
  }
  return false;
}

const CLASSIC_TOKENS = ["[1]", "[2]", "[3]", "[4]", "[5]", "[6]", "[7]", "[8]", "[9]", "360", "LP", "MP", "HP", "LK", "MK", "HK", "PP", "KK", "P", "K", ">", "J", "1", "2", "3", "4", "5", "6", "7", "8", "9"];

export function classicQueryTokens(query: string): string[] | null {
  let s = nfkc(query)
    .replace(/([弱中強])([PKＰＫpk])/g, (_m, st: string, b: string) => ({ 弱: "L", 中: "M", 強: "H" })[st as "弱"] + b.toUpperCase())
    .replace(/[\s+]/g, "")
    .replace(/~/g, ">")
    .toUpperCase();
  if (s === "") return null;
  s = s.replace(/^J\.?/, "J");
  return tokenize(s, CLASSIC_TOKENS);
}

function classicTokenMatches(q: string, c: string): boolean {
  if (q === c) return true;
  if (q === "P") return /^[LMH]P$/.test(c) || c === "PP";
  if (q === "K") return /^[LMH]K$/.test(c) || c === "KK";
  if (/^[LMH]P$/.test(q)) return c === "P";
  if (/^[LMH]K$/.test(q)) return c === "K";
  if (/^[1-9]$/.test(q)) return c === `[${q}]`;
  return false;
}

function classicAlternatives(cmd: string): string[][] {
  const out: string[][] = [];
  const normal = cmd.replace(/[\s+]/g, "").replace(/^j\./i, "J").toUpperCase();
  // `2/3LP` is two commands, `2LP` and `3LP`.
  const pair = /^(\d)\/(\d)(.*)$/.exec(normal);
  const alts = pair ? [pair[1] + pair[3], pair[2] + pair[3]] : normal.split("/");
  for (const a of alts) {
    const t = tokenize(a, CLASSIC_TOKENS);
    if (t) out.push(t);
  }
  return out;
}

const CLASSIC_BUTTON = /^(LP|MP|HP|LK|MK|HK|PP|KK|P|K)$/;

function classicMatches(q: readonly string[], alts: readonly string[][]): boolean {
  const isButton = (t: string) => CLASSIC_BUTTON.test(t);
  for (const toks of alts) {
    const tryFrom = (list: readonly string[]) => q.length <= list.length && q.every((t, i) => classicTokenMatches(t, list[i]));
    if (tryFrom(toks)) return true;
    if (isButton(q[0]) && toks[0] === "5" && tryFrom(toks.slice(1))) return true;
  }
  return false;
}

interface Sf6Query {
  modern: string[] | null;
  /** The classic readings to try: the query, or with a strength at its end also it plus P and plus K. */
  classic: string[][];
  /** The query itself reads as a classic command: then only commands answer it. */
  command: boolean;
}

function sf6Query(q: CompiledQuery): Sf6Query {
  if (q.sf6) return q.sf6;
  const own = classicQueryTokens(q.raw);
  const classic: string[][] = own ? [own] : [];
  if (!own && /[弱中強LMH]$/i.test(q.raw)) {
    for (const t of [q.raw + "P", q.raw + "K"]) {
      const toks = classicQueryTokens(t);
      if (toks) classic.push(toks);
    }
  }
  q.sf6 = { modern: modernQueryTokens(q.raw), classic, command: own !== null };
  return q.sf6;
}

function matchSf6(move: MoveRecord, p: PreparedMove, q: CompiledQuery): boolean {
  const sq = sf6Query(q);
  if (move.cmdM && sq.modern) {
    p.modern ??= modernAlternatives(move.cmdM);
    if (modernMatches(sq.modern, p.modern)) return true;
  }
  if (sq.classic.length) {
    p.classic ??= classicAlternatives(move.cmd);
    for (const toks of sq.classic) if (classicMatches(toks, p.classic)) return true;
  }
  if (sq.command) return false;
  return textMatch(move, p, q, null);
}

// ---------------------------------------------------------------- filter and sort

const tracksTo = (id: string, side: "左追尾" | "右追尾") => moveDetail(id, "ja").tags.some((t) => t.includes(side));

function sideLevel(move: MoveRecord, f: MoveFilter, side: "l" | "r"): string | undefined {
  if (tracksTo(move.id, side === "l" ? "左追尾" : "右追尾")) return "hard";
  return f.steps[move.id]?.[side];
}

function keepsFlags(m: MoveRecord, flags: ReadonlySet<string>): boolean {
  for (const flag of flags) {
    const lvl = m.lvl.toLowerCase();
    const has = (t: string) => Object.hasOwn(m.tags, t);
    const entries = () => stanceEntriesOf(m.id).map((e) => e.st);
    let ok: boolean;
    switch (flag) {
      case "multi": ok = lvl.includes(","); break;
      case "single": ok = !lvl.includes(","); break;
      case "plus": ok = m.blkF !== null && m.blkF > 0; break;
      case "he": ok = has("he") || has("hb") || has("hs") || isHeatCommand(m.cmd) || isHeatConsumer(m.id); break;
      case "hom": case "pc": case "trn": case "bbr": ok = has(flag); break;
      case "stance": ok = isStanceMove(m); break;
      case "buff": ok = isBuffMove(m); break;
      case "ws": ok = /^h?ws/i.test(m.cmd) || entries().includes("WS"); break;
      case "fc": ok = /^h?fc\./i.test(m.cmd) || entries().includes("FC"); break;
      case "ss": ok = /^ss[lr]?\./i.test(m.cmd); break;
      case "inv": ok = Object.keys(m.tags).some((k) => k.startsWith("s6inv")); break;
      case "armor": ok = has("s6armor"); break;
      case "proj": ok = has("s6proj"); break;
      default: ok = true;
    }
    if (!ok) return false;
  }
  return true;
}

export interface FilterOptions {
  /** The list's character (stance names of the text reading). */
  charId?: string | null;
  notation?: Notation;
  lang?: Lang;
}

/** The moves that pass the filter, in list order, rows sharing an id merged into one. */
export function filterMoves(moves: readonly MoveRecord[], filter: MoveFilter, opts: FilterOptions = {}): MoveRecord[] {
  const q = compileQuery(filter.q.trim().toLowerCase(), opts.notation, opts.lang);
  const charId = opts.charId ?? null;
  const kept: MoveRecord[] = [];
  const prepared = preparedList(moves);
  for (let i = 0; i < moves.length; i++) {
    const m = moves[i];
    const p = prepared[i];
    if (!p.visible) continue;
    if (filter.lvls.size > 0) {
      const lvl = m.lvl.toLowerCase();
      let any = false;
      for (const l of filter.lvls) if (lvl.includes(l)) any = true;
      if (!any) continue;
    }
    if (filter.flags.size > 0 && !keepsFlags(m, filter.flags)) continue;
    if (filter.stepL && sideLevel(m, filter, "l") !== filter.stepL) continue;
    if (filter.stepR && sideLevel(m, filter, "r") !== filter.stepR) continue;
    if (filter.suMax !== null && (m.suF === null || m.suF > filter.suMax)) continue;
    if (filter.suRange && (m.suF === null || m.suF < filter.suRange[0] || m.suF > filter.suRange[1])) continue;
    if (!matchCompiled(m, q, charId, p)) continue;
    kept.push(m);
  }
  return mergeRows(kept, moves);
}

const sharedIds = new WeakMap<readonly MoveRecord[], Set<string>>();

/** The ids that occur on more than one row of a list (computed once per list). */
function duplicateIds(all: readonly MoveRecord[]): Set<string> {
  let dup = sharedIds.get(all);
  if (!dup) {
    const seen = new Set<string>();
    dup = new Set();
    for (const m of all) {
      if (seen.has(m.id)) dup.add(m.id);
      seen.add(m.id);
    }
    sharedIds.set(all, dup);
  }
  return dup;
}

function mergeRows(kept: readonly MoveRecord[], all: readonly MoveRecord[]): MoveRecord[] {
  const dup = duplicateIds(all);
  const out: MoveRecord[] = [];
  const seen = new Set<string>();
  for (const m of kept) {
    if (seen.has(m.id)) continue;
    seen.add(m.id);
    out.push(dup.has(m.id) ? (findMove(all, m.id) ?? m) : m);
  }
  return out;
}

export function sortMoves(moves: readonly MoveRecord[], sortKey: MoveFilter["sortKey"], sortDir: MoveFilter["sortDir"]): MoveRecord[] {
  if (!sortKey || !sortDir) return moves.slice();
  const value = (m: MoveRecord) => (sortKey === "su" ? m.suF : blockFrameOf(m));
  const sign = sortDir === "asc" ? 1 : -1;
  return moves
    .map((m, i) => ({ m, i, v: value(m) }))
    .sort((a, b) => {
      if (a.v === null || b.v === null) return a.v === null && b.v === null ? a.i - b.i : a.v === null ? 1 : -1;
      return (a.v - b.v) * sign || a.i - b.i;
    })
    .map((x) => x.m);
}

/** 0 when the folded label begins with the folded query, 1 when it contains it, else 2. */
export function queryRank(move: MoveRecord, query: string, lang: Lang = currentLang()): number {
  const fq = foldKana(query.toLowerCase());
  if (!fq) return 2;
  const label = foldKana(moveSearchLabel(move, lang).toLowerCase());
  return label.startsWith(fq) ? 0 : label.includes(fq) ? 1 : 2;
}

export function rankMoves(moves: readonly MoveRecord[], query: string, lang: Lang = currentLang()): MoveRecord[] {
  return moves
    .map((m, i) => ({ m, i, r: queryRank(m, query, lang) }))
    .sort((a, b) => a.r - b.r || a.i - b.i)
    .map((x) => x.m);
}
