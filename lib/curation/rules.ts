// The decisions of the data-curation pages, as values: which rows each page lists, how they are
// counted, ordered and labelled. The pages only fetch, filter and draw.
import type { MoveRecord } from "../framedata/types";
import { extractDetail } from "../framedata/detailRewrite";
import { isObject } from "../framedata/dataSource";
import { GLYPHS } from "../framedata/commandNotation";

const collator = new Intl.Collator();

// ---------------------------------------------------------------- /dups

export interface DupRow {
  charId: string;
  charName: string;
  id: string;
  size: number;
  num: number | null;
  cmd: string;
  name: string;
  su: string;
  blk: string;
  notes: string;
}

export const dupKey = (id: string, num: number | null): string | null => (num === null ? null : `${id}#${num}`);

/** Records whose id (after the remap) occurs twice or more in their character's file. */
export function dupRows(
  chars: ReadonlyArray<{ id: string; name: string; moves: readonly MoveRecord[] }>,
  remap: ReadonlyArray<{ from: string; cmd: string; to: string }>,
): DupRow[] {
  const remapKey = new Map(remap.map((e) => [`${e.from}\t${e.cmd}`, e.to]));
  const out: DupRow[] = [];
  for (const c of chars) {
    const ids = c.moves.map((m) => remapKey.get(`${m.id}\t${m.cmd}`) ?? m.id);
    const count = new Map<string, number>();
    for (const id of ids) count.set(id, (count.get(id) ?? 0) + 1);
    c.moves.forEach((m, i) => {
      const size = count.get(ids[i]) ?? 0;
      if (size < 2) return;
      out.push({ charId: c.id, charName: c.name, id: ids[i], size, num: m.num, cmd: m.cmd, name: m.name, su: m.su, blk: m.blk, notes: m.notes });
    });
  }
  return out.sort(
    (a, b) => collator.compare(a.charName, b.charName) || collator.compare(a.id, b.id) || (a.num ?? 0) - (b.num ?? 0),
  );
}

export const isDropped = (row: Pick<DupRow, "id" | "num">, ledger: Readonly<Record<string, unknown>>): boolean => {
  const key = dupKey(row.id, row.num);
  return key !== null && Object.hasOwn(ledger, key);
};

/** Groups (character, id) that still keep two or more rows. */
export function unresolvedRows(rows: readonly DupRow[], ledger: Readonly<Record<string, unknown>>): DupRow[] {
  const kept = new Map<string, number>();
  for (const r of rows) if (!isDropped(r, ledger)) kept.set(`${r.charId}\t${r.id}`, (kept.get(`${r.charId}\t${r.id}`) ?? 0) + 1);
  return rows.filter((r) => (kept.get(`${r.charId}\t${r.id}`) ?? 0) >= 2);
}

export function dupCounts(rows: readonly DupRow[]): { groups: number; rows: number; chars: number } {
  return {
    groups: new Set(rows.map((r) => `${r.charId}\t${r.id}`)).size,
    rows: rows.length,
    chars: new Set(rows.map((r) => r.charId)).size,
  };
}

// ---------------------------------------------------------------- /submoves

export interface SubmoveRow {
  charId: string;
  charName: string;
  name: string;
  id: string;
  cmd: string;
  su: string;
  blk: string;
  mainCmds: string[];
}

/** A wiki-only record with the same English name, startup and block frames as an official one. */
export function submoveCandidates(
  chars: ReadonlyArray<{ id: string; name: string; moves: readonly MoveRecord[]; official: ReadonlySet<string> }>,
): SubmoveRow[] {
  const out: SubmoveRow[] = [];
  for (const c of chars) {
    const groups = new Map<string, MoveRecord[]>();
    for (const m of c.moves) {
      const name = (m.name ?? "").trim();
      if (!name) continue;
      groups.set(name, [...(groups.get(name) ?? []), m]);
    }
    for (const [name, group] of groups) {
      if (group.length < 2) continue;
      const official = group.filter((m) => c.official.has(m.id));
      const wikiOnly = group.filter((m) => !c.official.has(m.id));
      if (!official.length || !wikiOnly.length) continue;
      for (const m of wikiOnly) {
        const same = official.filter((o) => o.su === m.su && o.blk === m.blk);
        if (!same.length) continue;
        out.push({ charId: c.id, charName: c.name, name, id: m.id, cmd: m.cmd, su: m.su, blk: m.blk, mainCmds: same.slice(0, 3).map((o) => o.cmd) });
      }
    }
  }
  return out.sort((a, b) => collator.compare(a.charName, b.charName) || collator.compare(a.name, b.name));
}

/** The wavuIds of a character's official move list (an array of entries, or { moves: [...] }). */
export function officialIds(doc: unknown): Set<string> {
  const list: unknown[] = Array.isArray(doc) ? doc : isObject(doc) && Array.isArray(doc.moves) ? doc.moves : [];
  const out = new Set<string>();
  for (const e of list) if (isObject(e) && typeof e.wavuId === "string" && e.wavuId) out.add(e.wavuId);
  return out;
}

// ---------------------------------------------------------------- /hitstate-audit

export type HitClass = "audited" | "site" | "audit" | "auto";

/** An airborne hit: an optional sign, digits and the letter a. */
export const isAirborneHit = (hit: string): boolean => /^[+\-±]?\d+a/.test(String(hit ?? "").trim());

/** The leading signed number of the hit advantage (± dropped); none → 0. */
export function hitNumber(hit: string): number {
  const m = /^[+-]?\d+/.exec(String(hit ?? "").trim().replace(/±/g, ""));
  return m ? Number(m[0]) : 0;
}

export const isSpike = (m: Pick<MoveRecord, "notes" | "tags">): boolean =>
  /spike/i.test(m.notes ?? "") || Object.hasOwn(m.tags ?? {}, "spk");

export function hitClass(input: { manual: string | null; site: string | null; hitNumber: number; name: string }): HitClass {
  if (input.manual) return "audited";
  if (input.site) return "site";
  if (input.hitNumber >= 15 && input.name) return "audit";
  return "auto";
}

/** The 推定／現在 column. */
export function hitEstimate(input: { manual: string | null; site: string | null; hitNumber: number; spike: boolean }): string {
  if (input.manual) return `${input.manual}（手動）`;
  if (input.site) return `${input.site}（tessun）`;
  if (input.hitNumber < 15) return "ダウン濃厚（+15未満は実測100%）";
  if (input.spike) return "Spike＝ダウン寄り（70%）";
  if (input.hitNumber >= 45) return "コンボ可濃厚（浮き/トルネード・92%）";
  return "判別不能（中間帯）";
}

// ---------------------------------------------------------------- /overrideaudit

/** Full-width ASCII to ASCII, both wave dashes to "~", white space removed. */
export function comparisonForm(name: string): string {
  return String(name ?? "")
    .replace(/[\uFF01-\uFF5E]/g, (ch) => String.fromCharCode(ch.charCodeAt(0) - 0xfee0))
    .replace(/[〜～]/g, "~")
    .replace(/\s+/g, "");
}

export type OverrideStatus = "上書き" | "必須" | "冗長";
export type OverrideKind = "手動名" | "(n)自動命名";

export interface OverrideRow {
  id: string;
  name: string;
  origin: string;
  official: string | null;
  status: OverrideStatus;
  kind: OverrideKind;
}

const STATUS_ORDER: readonly OverrideStatus[] = ["上書き", "必須", "冗長"];

export function overrideRows(overrides: Readonly<Record<string, unknown>>, official: Readonly<Record<string, unknown>>): OverrideRow[] {
  const out: OverrideRow[] = [];
  for (const [id, v] of Object.entries(overrides)) {
    const name = typeof v === "string" ? v : v && typeof v === "object" && typeof (v as { name?: unknown }).name === "string" ? (v as { name: string }).name : "";
    const origin = v && typeof v === "object" && typeof (v as { origin?: unknown }).origin === "string" ? (v as { origin: string }).origin : "";
    const off = typeof official[id] === "string" ? (official[id] as string) : null;
    const status: OverrideStatus = off === null ? "必須" : comparisonForm(off) === comparisonForm(name) ? "冗長" : "上書き";
    const auto = origin === "auto-combo" || name.includes("10連コンボ") || /\(\s*\d+\s*\)/.test(name);
    out.push({ id, name, origin, official: off, status, kind: auto ? "(n)自動命名" : "手動名" });
  }
  return out.sort((a, b) => STATUS_ORDER.indexOf(a.status) - STATUS_ORDER.indexOf(b.status) || (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
}

// ---------------------------------------------------------------- /tessun-audit

const KANA_KANJI = /[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff]/;
const TOKEN = /<img id="cmd_\d+"\/>|\{[^{}]*\}/g;

export interface TessunRow {
  id: string;
  cmd: string;
  name: string;
  notes: string;
  raw: string;
  tags: string[];
  short: string;
  shown: string[];
  hidden: string[];
  residuals: string[];
}

/** A fragment's residual: phrases of the English table, punctuation, blanks and "or" taken away. */
export function residualOf(fragment: string, phraseKeys: readonly string[]): string {
  const strip = (s: string) => s.replace(/[、,。()（）→\s\u3000~・]/g, "");
  let t = fragment;
  for (const k of [...phraseKeys].sort((a, b) => b.length - a.length)) if (k) t = t.split(k).join("");
  t = strip(t).replace(/or/g, "");
  return t || strip(fragment);
}

export function tessunRow(
  move: Pick<MoveRecord, "id" | "cmd" | "name" | "notes">,
  raw: string,
  charId: string,
  phraseKeys: readonly string[],
): TessunRow {
  const r = extractDetail(raw, move, charId);
  // The body already carries the wiki notes' power-up remark when the text names none.
  const short = r.body;
  const fragments = [...new Set(short.split("、").map((f) => f.trim()).filter(Boolean))];
  const hidden = fragments.filter((f) => KANA_KANJI.test(f.replace(TOKEN, "")));
  return {
    id: move.id,
    cmd: move.cmd,
    name: move.name,
    notes: move.notes ?? "",
    raw,
    tags: r.tags,
    short,
    shown: fragments.filter((f) => !hidden.includes(f)),
    hidden,
    residuals: hidden.map((f) => residualOf(f, phraseKeys)),
  };
}

/** The most frequent residuals, most frequent first (ties by first appearance). */
export function topResiduals(rows: readonly TessunRow[], n = 25): Array<[string, number]> {
  const count = new Map<string, number>();
  for (const r of rows) for (const x of r.residuals) count.set(x, (count.get(x) ?? 0) + 1);
  return [...count].sort((a, b) => b[1] - a[1]).slice(0, n);
}

// ---------------------------------------------------------------- filters

/** Case-insensitive for ids, commands and English; a plain substring for Japanese. */
export function matchesFilter(query: string, fields: ReadonlyArray<string | null | undefined>): boolean {
  const q = query.trim().toLowerCase();
  if (!q) return true;
  return fields.some((f) => String(f ?? "").toLowerCase().includes(q));
}

// ---------------------------------------------------------------- name layers

export interface ResolvedRow {
  id: string;
  char: string;
  ja: string;
  en: string;
  layer: string;
  enLayer: string;
  group: string;
  parent: string;
  rel: string;
  srcAgree: string[];
}

export function resolvedRows(doc: Readonly<Record<string, unknown>>): ResolvedRow[] {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const out: ResolvedRow[] = [];
  for (const [id, v] of Object.entries(doc)) {
    if (!isObject(v)) continue;
    const dash = id.indexOf("-");
    out.push({
      id,
      char: dash < 0 ? id : id.slice(0, dash),
      ja: text(v.ja),
      en: text(v.en),
      layer: text(v.layer),
      enLayer: text(v.enLayer),
      group: text(v.group),
      parent: text(v.parent),
      rel: text(v.rel),
      srcAgree: Array.isArray(v.srcAgree) ? v.srcAgree.filter((s): s is string => typeof s === "string") : [],
    });
  }
  return out;
}

/** "◆半公式" with three or more agreeing sources, "◇2源" with two, else nothing. */
export const agreementMark = (n: number): string => (n >= 3 ? "◆半公式" : n === 2 ? "◇2源" : "");

export const NAME_AUDIT_LIMIT = 1500;

export const RELATION_LABELS: Readonly<Record<string, string>> = {
  stop: "段止め(n)", ext: "延長(n)", hold: "ホールド", heat: "ヒート", cancel: "キャンセル",
  transition: "移行", "cancel-into": "キャンセル派生", derived: "派生",
};

export interface MoveGroup {
  key: string;
  members: ResolvedRow[];
}

/** A character's moves grouped by `group` (a move without one is its own group), largest first. */
export function groupMoves(rows: readonly ResolvedRow[], char: string, filter: string): MoveGroup[] {
  const q = filter.trim().toLowerCase();
  const groups = new Map<string, ResolvedRow[]>();
  for (const r of rows) {
    if (r.char !== char) continue;
    const key = r.group || `\u0000${r.id}`;
    groups.set(key, [...(groups.get(key) ?? []), r]);
  }
  return [...groups]
    .map(([key, members]) => ({ key, members: [...members].sort((a, b) => a.id.length - b.id.length) }))
    .filter((g) => !q || g.members.some((m) => m.id.toLowerCase().includes(q) || m.ja.includes(filter.trim())))
    .sort((a, b) => b.members.length - a.members.length);
}

// ---------------------------------------------------------------- /conflictaudit

export interface ConflictRow {
  wavuId: string;
  official: string;
  linkRule: string;
  linkKey: string;
  sources: string[];
  geppo7: string | null;
  wavuEn: string;
  enMatch: boolean;
  shotRow: boolean;
  shotOfficial: boolean;
  shotSources: boolean;
  status: string;
  verdictBy: string;
  verdictNote: string;
}

export function conflictRows(doc: unknown): ConflictRow[] {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  return (Array.isArray(doc) ? doc : []).filter(isObject).map((v) => ({
    wavuId: text(v.wavuId),
    official: text(v.official),
    linkRule: text(v.linkRule),
    linkKey: text(v.linkKey),
    sources: Array.isArray(v.sources) ? v.sources.map(String) : typeof v.sources === "string" ? [v.sources] : [],
    geppo7: typeof v.geppo7 === "string" ? v.geppo7 : null,
    wavuEn: text(v.wavuEn),
    enMatch: v.enMatch === true,
    shotRow: v.shotRow === true,
    shotOfficial: v.shotOfficial === true,
    shotSources: v.shotSources === true,
    status: text(v.status) || "open",
    verdictBy: text(v.verdictBy),
    verdictNote: text(v.verdictNote),
  }));
}

/** The 手がかり column, in its fixed order. */
export function conflictClues(r: ConflictRow): string[] {
  const out: string[] = [];
  if (r.shotRow) out.push(`ゲーム画面のこの技の行が「${r.official}」`);
  else if (r.shotOfficial) out.push(`「${r.official}」という名前は画面のどこかの行にはある`);
  if (r.shotSources) out.push("攻略側の名前も画面のどこかにある");
  if (r.enMatch) {
    out.push(`英語名一致（Wavu: ${r.wavuEn}）`);
    if (r.linkRule === "Wavu名=公式EN共有") out.push("※紐付け自体が英語名なので根拠にならない");
  }
  return out.length ? out : ["—"];
}

export const conflictConclusion = (r: ConflictRow): string =>
  r.status === "open" ? "未チェック" : r.verdictBy === "user" ? "決定済み" : "自動チェックOK";

/** Splits at "、" outside round and square brackets. */
export function splitOutsideBrackets(text: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let cur = "";
  for (const ch of text) {
    if ("（([【「".includes(ch)) depth++;
    else if ("）)]】」".includes(ch) && depth > 0) depth--;
    if (ch === "、" && depth === 0) {
      out.push(cur);
      cur = "";
    } else cur += ch;
  }
  out.push(cur);
  return out.map((s) => s.trim()).filter(Boolean);
}

const PLAIN_WORDS: Readonly<Record<string, string>> = { cxl: "キャンセル", brk: "投げ抜け", pwr: "パワーアップ", ext: "派生", cmd_01: "(", cmd_02: ")", cmd_38: "→" };

/** Where a hidden fragment came from: the raw clause that holds its longest Japanese run, else the fragment as plain text. */
export function hiddenSource(raw: string, fragment: string, label: (kind: "st" | "cond", code: string) => string): string {
  const runs = [...fragment.replace(TOKEN, " ").matchAll(/[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff・ー]{2,}/g)].map((m) => m[0]).sort((a, b) => b.length - a.length);
  const parts = splitOutsideBrackets(raw);
  for (const run of runs) {
    const part = parts.find((p) => p.includes(run));
    if (part) return part;
  }
  return fragment.replace(/<img id="cmd_(\d+)"\/>|\{([^{}:]*)(?::([^{}]*))?\}/g, (_, n?: string, head?: string, value?: string) => {
    if (n) return `[${GLYPHS[Number(n)] ?? n}]`;
    if (head === "st" || head === "stc") return label("st", value ?? "");
    if (head === "cond") return label("cond", value ?? "");
    if (head === "mv") return `→${value ?? ""}`;
    if (head === "n") return `(${value ?? ""})`;
    return PLAIN_WORDS[head ?? ""] ?? "";
  });
}

// ---------------------------------------------------------------- /stance-audit

export interface StanceAuditRow {
  key: string;
  char: string;
  code: string;
  ja: string;
  en: string;
  fromCount: number;
  fromMoves: Array<{ id: string; cmd: string; name: string }>;
  entryMoves: Array<{ id: string; cmd: string; name: string }>;
  defaultShow: boolean;
  reason: string;
}

export const STANCE_CHOICES_KEY = "toravel.stanceCardAudit.v2";

/** `jack-8` as "JACK-8"; other ids with hyphens as blanks, upper-cased. */
export const stanceCharLabel = (id: string): string => (id === "jack-8" ? "JACK-8" : id.replace(/-/g, " ").toUpperCase());

export const shownOf = (row: Pick<StanceAuditRow, "key" | "defaultShow">, choices: Readonly<Record<string, boolean>>): boolean =>
  Object.hasOwn(choices, row.key) ? choices[row.key] : row.defaultShow;

/** Stores a choice, or forgets it when it is the row's default. */
export function choose(choices: Readonly<Record<string, boolean>>, row: Pick<StanceAuditRow, "key" | "defaultShow">, show: boolean): Record<string, boolean> {
  const next = { ...choices };
  if (show === row.defaultShow) delete next[row.key];
  else next[row.key] = show;
  return next;
}

/** Stored choices; anything unreadable counts as none. */
export function readChoices(text: string | null): Record<string, boolean> {
  try {
    const v: unknown = JSON.parse(text ?? "");
    const out: Record<string, boolean> = {};
    if (isObject(v)) for (const [k, b] of Object.entries(v)) if (typeof b === "boolean") out[k] = b;
    return out;
  } catch {
    return {};
  }
}

export function stanceAuditRows(doc: unknown): StanceAuditRow[] {
  const text = (v: unknown) => (typeof v === "string" ? v : "");
  const moves = (v: unknown) =>
    (Array.isArray(v) ? v : []).filter(isObject).map((m) => ({ id: text(m.id), cmd: text(m.cmd), name: text(m.name) }));
  return (Array.isArray(doc) ? doc : []).filter(isObject).map((v) => ({
    key: text(v.key),
    char: text(v.char),
    code: text(v.code),
    ja: text(v.ja),
    en: text(v.en),
    fromCount: typeof v.fromCount === "number" ? v.fromCount : 0,
    fromMoves: moves(v.fromMoves),
    entryMoves: moves(v.entryMoves),
    defaultShow: v.defaultShow === true,
    reason: text(v.reason),
  }));
}

export function stanceChanged(rows: readonly StanceAuditRow[], choices: Readonly<Record<string, boolean>>) {
  return { version: 2, changed: rows.filter((r) => Object.hasOwn(choices, r.key)).map((r) => ({ key: r.key, ja: r.ja, show: choices[r.key] })) };
}

export function stanceExport(rows: readonly StanceAuditRow[], choices: Readonly<Record<string, boolean>>, now: Date) {
  return {
    version: 2,
    exportedAt: now.toISOString(),
    rows: rows.map((r) => ({ key: r.key, ja: r.ja, show: shownOf(r, choices), defaultShow: r.defaultShow, changed: Object.hasOwn(choices, r.key) })),
  };
}

// ---------------------------------------------------------------- /transitions-audit

export interface TransitionRow {
  id: string;
  char: string;
  parentCmd: string;
  input: string;
  inputsAll: string;
  cat: string;
  dest: string;
  cond: string;
  nameJa: string;
  blk: string;
  hit: string;
  ch: string;
  rec: string;
  total: string;
  kMatch: string;
  kBlk: string;
  kHit: string;
  warn: string[];
  src: string;
  res: string;
  resNote: string;
}

export function transitionRows(doc: unknown): TransitionRow[] {
  const text = (v: unknown) => (typeof v === "string" ? v : typeof v === "number" ? String(v) : "");
  return (Array.isArray(doc) ? doc : []).filter(isObject).map((v) => ({
    id: text(v.id), char: text(v.char), parentCmd: text(v.parentCmd), input: text(v.input), inputsAll: text(v.inputsAll),
    cat: text(v.cat), dest: text(v.dest), cond: text(v.cond), nameJa: text(v.nameJa), blk: text(v.blk), hit: text(v.hit),
    ch: text(v.ch), rec: text(v.rec), total: text(v.total), kMatch: text(v.kMatch), kBlk: text(v.kBlk), kHit: text(v.kHit),
    warn: text(v.warn).split(";").map((w) => w.trim()).filter(Boolean), src: text(v.src), res: text(v.res), resNote: text(v.resNote),
  }));
}

export const isSoftWarning = (w: string): boolean => w === "フレームなし(?表示)" || w.startsWith("既存技へのルート");
export const hasNoFrames = (r: Pick<TransitionRow, "blk" | "hit" | "rec" | "total">): boolean => !r.blk && !r.hit && !r.rec && !r.total;
export const realWarnings = (r: Pick<TransitionRow, "warn">): string[] => r.warn.filter((w) => !isSoftWarning(w));

export const TRANSITION_CATEGORIES: Readonly<Record<string, string>> = {
  stance: "構え移行", crouch: "しゃがみ移行", bt: "背向け移行", standing: "立ち状態へ", cancel: "キャンセル", ss: "横移動へ", dash: "ダッシュへ", route: "別技へのルート",
};
export const TRANSITION_CONDITIONS: Readonly<Record<string, string>> = { "on-hit": "ヒット時", "on-block": "ガード時" };

export const matchLabel = (k: string): string =>
  k === "ok" ? "一致" : k === "mismatch" ? "不一致" : k === "checked" ? "確認済" : k === "nodata" ? "数値なし" : "—";
export const verdictLabel = (res: string): string => (res === "drop" ? "不採用" : res === "adopt" ? "採用" : "—");

// ---------------------------------------------------------------- /remarks-audit

export const REMARK_STAGES = ["完全", "表記差", "部分", "断片", "曖昧", "なし"] as const;

/** Official remarks that describe no single move: combo sections, system and generic texts. */
export function isGenericRemark(text: string): boolean {
  const t = String(text ?? "");
  return (
    /を使った(?:連係|コンボ)/.test(t) ||
    /(?:連係|コンボ)$/.test(t) ||
    t.startsWith("相手の攻撃を受け止めるとパワーアップ") ||
    t.startsWith("レイジアーツ") ||
    /^ヒート(?:中にできること|システム)/.test(t)
  );
}

/** "何らか一致": every stage but 曖昧 and なし; the share in whole percent. */
export function remarkSummary(tally: Readonly<Record<string, number>>, total: number) {
  const n = (k: string) => (typeof tally[k] === "number" ? tally[k] : 0);
  const matched = n("完全") + n("表記差") + n("部分") + n("断片");
  return { matched, percent: total ? Math.round((matched / total) * 100) : 0, full: n("完全"), part: n("部分"), frag: n("断片"), none: n("なし") };
}

/** The index of the adopted text among the texts of a 詳細違い row: the longest, the first on a tie. */
export function adoptedText(texts: readonly string[]): number {
  let best = -1;
  texts.forEach((t, i) => {
    if (best < 0 || t.length > texts[best].length) best = i;
  });
  return best;
}
