// Rewrites a strategy site's move-detail text (clauses separated by "、", inputs in square
// brackets, stance names, situations, effects) into detail tag labels and body markup in the
// detail token language. Pure: the data-curation pages run it over every move; the running pages
// only read its finished output.
import { characterStancesOf, GENERIC_STANCES } from "./stanceGlossary";

export interface DetailMove {
  cmd: string;
  notes?: string;
}

export interface TagLabel {
  ja: string;
  en: string;
  ko: string;
}

export interface ExtractedDetail {
  /** Tag labels (Japanese labels for a Japanese text, English ones for an English text). */
  tags: string[];
  /** Markup clauses joined by "、". */
  body: string;
  /** Clauses of the body that still hold kana or kanji outside tokens (not extracted). */
  residual: string[];
}

// ---------------------------------------------------------------- tables

/** Square-bracket inputs `[X]` and their glyph numbers. */
export const INPUT_GLYPHS: Readonly<Record<string, number>> = {
  db: 3, d: 4, df: 5, b: 6, f: 7, ub: 8, u: 9, uf: 10, n: 35, N: 35,
  DB: 11, D: 12, DF: 13, B: 14, F: 15, UB: 16, U: 17, UF: 18,
  "1": 20, "2": 21, "1+2": 22, "3": 23, "1+3": 24, "2+3": 25, "1+2+3": 26, "4": 27, "1+4": 28,
  "2+4": 29, "1+2+4": 30, "3+4": 31, "1+3+4": 32, "2+3+4": 33, "1+2+3+4": 34, WL: 24, WR: 29,
};
const HELD_OF: Readonly<Record<string, string>> = { db: "DB", d: "D", df: "DF", b: "B", f: "F", ub: "UB", u: "U", uf: "UF" };

export const glyph = (n: number): string => `<img id="cmd_${n}"/>`;
const GLYPH_RUN = String.raw`(?:<img id="cmd_\d+"\/>)+`;

interface TagRow {
  label: TagLabel;
  ja: readonly string[];
  en: readonly string[];
  exact?: boolean;
  group?: string;
}

const row = (ja: string, en: string, ko: string, phrases: readonly string[] = [ja], enPhrases: readonly string[] = [], more: Partial<TagRow> = {}): TagRow => ({
  label: { ja, en, ko },
  ja: phrases,
  en: enPhrases,
  ...more,
});

/** The 48 detail tags: label in three languages, the phrases that give it, exact or contained. */
export const TAG_ROWS: readonly TagRow[] = [
  row("削り", "Chip", "깎기", ["ガード時削りダメージあり"], ["chip damage on block"], { exact: true }),
  row("投げ抜け不能", "Unbreakable", "잡기 풀기 불가", ["投げ抜け不能"], ["unbreakable"], { exact: true }),
  row("クリーンヒット", "Clean hit", "클린 히트", ["クリーンヒット効果あり"], ["clean hit"], { exact: true }),
  row("ヒートスマッシュ", "Heat Smash", "히트 스매시", ["ヒートスマッシュ"], ["heat smash"], { exact: true }),
  row("レイジアーツ", "Rage Art", "레이지 아츠", ["レイジアーツ"], ["rage art"], { exact: true }),
  row("スピーディ入力", "Speedy input", "빠른 입력", ["素早く入力でパワーアップ"], [], { exact: true }),
  row("ジャスト入力", "Just input", "저스트 입력", ["ジャスト入力でパワーアップ"], ["just frame"], { exact: true }),
  row("ホールド可", "Hold", "홀드 가능", ["ホールド可", "ホールドでパワーアップ"], ["can be held", "hold to power up"]),
  row("強い返し技", "Strong Reversal", "강한 받아치기", ["強い返し技"], ["strong reversal"], { group: "rev" }),
  row("返し技", "Reversal", "받아치기", ["返し技"], [], { group: "rev" }),
  row("パンチ捌き", "Punch parry", "펀치 흘리기", ["パンチ捌き"], ["punch parry"], { group: "sab" }),
  row("キック捌き", "Kick parry", "킥 흘리기", ["キック捌き"], ["kick parry"], { group: "sab" }),
  row("上段捌き", "High parry", "상단 흘리기", ["上段捌き"], ["high parry"], { group: "sab" }),
  row("下段捌き", "Low parry", "하단 흘리기", ["下段捌き", "下段に対する強い捌き効果あり"], ["low parry"], { group: "sab" }),
  row("強い捌き", "Strong parry", "강한 흘리기", ["強い捌き"], ["strong parry"], { group: "sab" }),
  row("捌き", "Parry", "흘리기", ["捌き"], [], { group: "sab" }),
  row("体力回復", "Heals", "체력 회복", ["体力回復"], ["restores health"]),
  row("回復ゲージ", "Recoverable", "회복 게이지", ["回復ゲージ"], ["restores recoverable health"]),
  row("ヒート回復", "Heat refill", "히트 회복", ["ヒート回復"], ["restores heat"]),
  row("防御貫通", "Guard break", "방어 관통", ["防御貫通"], ["guard break"]),
  row("白ゲージ削除", "Removes recoverable", "흰 게이지 삭제", ["白ゲージ削除"], ["removes recoverable health"]),
  row("ヒート消費", "Heat cost", "히트 소비", [
    "ヒート状態の残り時間を消費する", "ヒート状態の残り時間を消費", "ヒートの残り時間を消費", "ヒート残り時間を消費", "ヒートゲージを消費",
  ], ["of remaining heat time"]),
  row("ヒート中強化", "Heat boost", "히트 중 강화", ["ヒート中強化"], []),
  row("ヒート中ホーミング", "Heat homing", "히트 중 호밍", ["ヒート中ホーミング"], []),
  row("ヒート中ホールド短縮", "Heat quick charge", "히트 중 홀드 단축", ["ヒート中ホールド短縮"], []),
  row("受身可", "Tech roll", "낙법 가능", ["横転受け身"], []),
  row("左追尾", "Tracks left", "왼쪽 추적", ["左横移動に強く追尾"], ["tracks left"]),
  row("右追尾", "Tracks right", "오른쪽 추적", ["右横移動に強く追尾"], ["tracks right"]),
  row("投げ抜け不能やられ", "Unbreakable state", "잡기 풀기 불가 상태", ["投げ抜け不能やられ"], []),
  row("強化状態消費", "Buff spent", "강화 상태 소비", [
    "スネークアイを消費", "スターバースト状態を解除", "ガルーダフォース状態を解除", "ガールダフォースを解除", "アナセマ状態を解除", "浪花の気焔を消費", "閃電を消費",
  ], []),
  row("強化状態獲得", "Buff gained", "강화 상태 획득", [
    "スネークアイを獲得", "浪花の気焔を獲得", "スターバースト状態へ", "アナセマ状態へ", "ガルーダフォース状態へ", "デビル状態へ", "閃電を獲得",
  ], []),
  row("KE増加", "KE up", "KE 증가", ["KE増加"], []),
  row("ZG増加", "ZG up", "ZG 증가", ["ZG増加"], []),
  row("衰弱", "Weakened", "쇠약", ["衰弱"], []),
  row("下段完全回避", "Evades lows", "하단 완전 회피", ["下段完全回避"], [], { group: "evade" }),
  row("完全回避", "Evades all", "완전 회피", ["完全回避"], [], { group: "evade" }),
  row("上段避け", "Ducks highs", "상단 회피", ["上段避け"], []),
  row("中段避け", "Evades mids", "중단 회피", ["中段避け"], []),
  row("レベル強化", "Level boost", "레벨 강화", ["レベル強化"], []),
  row("レベル上昇", "Level up", "레벨 상승", ["レベル上昇"], []),
  row("歩数で強化", "Step boost", "걸음 수 강화", ["歩数で強化"], []),
  row("ホールド強化", "Hold boost", "홀드 강화", ["ホールド強化"], []),
  row("自傷✕H", "Self-damage ✕H", "자해 ✕H", ["自傷✕H"], [], { group: "selfdmg" }),
  row("自傷", "Self-damage", "자해", ["自傷"], ["self-damage", "self damage"], { group: "selfdmg" }),
  row("空中限定", "Airborne only", "공중 한정", ["空中限定"], []),
  row("気合溜め", "Ki charge", "기 모으기", ["気合溜め"], ["ki charge"], { group: "ki" }),
  row("K.O.不可", "Cannot K.O.", "K.O. 불가", ["K.O.不可"], ["cannot cause a k.o."]),
  row("最速化", "Electric", "최속화", ["最速"], ["electric"]),
];

export const SWORD_ONLY: TagLabel = { ja: "抜刀限定", en: "Sword only", ko: "발도 한정" };

/** A clause holding one of these is neither tagged nor kept. */
export const SKIP_PHRASES: readonly string[] = [
  "受け止めるとパワーアップ", "ヒート発動時に奥義カウントが１上昇", "ヒート発動時にマンジンガレベルが１上昇",
  "ヒート発動時風間の神気が増加", "投げ成立時ヒート発動", "投げ成立時にヒート発動", "ヒット時ヒート発動", "ガード時ヒート発動",
  "強化に必要な歩数が少なくなる", "移動可能", "構えを維持して", "でガード可", "上昇して頂点に到達してから攻撃するとダメージアップ",
  "タックルパンチ３発からも移行可能", "で前進", "連打により勝敗が変化", "相手の背後へ移動", "投げ抜け時に壁に接触すると",
  "壁に接触しなくても使用可能",
];

/** Situation phrases and their condition codes; matched longest first. */
export const CONDITION_PHRASES: ReadonlyArray<[string, string]> = (
  [
    ["FCH", ["正面地上カウンターヒット時", "正面カウンターヒット時"]],
    ["CH", ["カウンターヒット時"]],
    ["CLHG", ["近距離正面立ち状態ヒット時または近距離立ちガード時に", "近距離正面立ち状態ヒット時または近距離立ちガード時"]],
    ["CLFHIT", ["近距離正面地上ヒット時", "近距離正面ヒット時", "近距離地上ヒット時"]],
    ["FHIT", ["正面地上ヒット時", "正面ヒット時"]],
    ["GHIT", ["地上ヒット時"]],
    ["AHIT", ["空中ヒット時"]],
    ["NHG", ["近距離ヒット or ガード時", "近距離ヒットorガード時"]],
    ["HG", ["ヒット or ガード時", "ヒットorガード時"]],
    ["WIFF", ["空振り時", "空振り"]],
    ["FAR", ["遠距離"]],
    ["PARRY", ["返し技成功後", "返し技成功時"]],
    ["HIT", ["ヒット時"]],
    ["G", ["ガード時"]],
    ["WALL", ["壁にぶつかると", "壁にぶつかる"]],
    ["H", ["ヒート中のみ", "ヒート状態でのみ"]],
    ["DELAY", ["ディレイで"]],
    ["noHBHD", ["ヒート発動時、ヒートダッシュ発動時は移行しない"]],
    ["noHD", ["ヒートダッシュ発動時は移行しない"]],
    ["noCH", ["カウンターヒット時は移行しない"]],
    ["ARMOR", ["相手の攻撃を受け止めると"]],
    ["CLOSE", ["相手に接近して"]],
    ["SABAKI", ["捌き成功時に", "捌き成功時"]],
  ] as const
)
  .flatMap(([code, phrases]) => phrases.map((p) => [p, code] as [string, string]))
  .sort((a, b) => b[0].length - a[0].length);

/** Full-width abbreviations of stance codes as the site writes them. */
export const FULL_WIDTH_CODES: Readonly<Record<string, string>> = {
  正面向き: "STD", ＭＴ: "TRT", ＭＳ: "SCR", ＬＦ: "LFS", ＲＦ: "RFS", ＤＥ: "DEN", ＬＥ: "LEN", ＭＭ: "MNT",
};

const NO_STANCES: Readonly<Record<string, string>> = {};
const compiledMaps = new WeakMap<object, Map<string, string>>();

/** Japanese stance name → code: generic postures and moves, the abbreviations, the character's own. */
export function stanceNameMap(characterStances: Readonly<Record<string, string>> = NO_STANCES): Map<string, string> {
  const known = compiledMaps.get(characterStances);
  if (known) return known;
  const made = buildStanceNameMap(characterStances);
  compiledMaps.set(characterStances, made);
  return made;
}

function buildStanceNameMap(characterStances: Readonly<Record<string, string>>): Map<string, string> {
  const out = new Map<string, string>();
  for (const [code, row] of Object.entries(GENERIC_STANCES)) {
    if (row.kind === "buff" || code === "THR" || code === "ws") continue;
    if (!out.has(row.ja)) out.set(row.ja, code);
  }
  for (const [name, code] of Object.entries(FULL_WIDTH_CODES)) out.set(name, code);
  for (const [code, name] of Object.entries(characterStances)) if (name) out.set(name, code);
  return out;
}

// ---------------------------------------------------------------- helpers

const JAPANESE = /[\u3040-\u30ff\u3400-\u9fff\uf900-\ufaff]/;
const escapeRe = (s: string) => s.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const longestFirst = (list: Iterable<string>) => [...list].sort((a, b) => b.length - a.length);
const SEP = "\u0001"; // stands in for a "、" inside brackets while clauses are split
const DIGITS = "[0-9０-９一二三四五六七八九十]+";

/** Whether the markup still holds kana or kanji outside its tokens. */
export function hasJapaneseOutsideTokens(markup: string): boolean {
  return JAPANESE.test(markup.replace(/<img id="cmd_\d+"\/>|\{[^{}]*\}/g, ""));
}

/** The glyph markup of a command: per comma step its directions (held after `~`), then its buttons. */
export function commandGlyphs(cmd: string): string {
  let out = "";
  for (const rawStep of String(cmd ?? "").split(",")) {
    let step = rawStep.trim();
    const held = step.includes("~");
    step = step.replace(/[~*]/g, "");
    const buttons: string[] = [];
    for (const m of step.matchAll(/(db|df|ub|uf|DB|DF|UB|UF|[dbfunDBFUN])|([1-4])/g)) {
      if (m[2]) buttons.push(m[2]);
      else if (m[1] === "N") out += glyph(INPUT_GLYPHS.n);
      else if (/^[a-z]+$/.test(m[1])) out += glyph(INPUT_GLYPHS[held && HELD_OF[m[1]] ? HELD_OF[m[1]] : m[1]]);
      else out += glyph(INPUT_GLYPHS[m[1]]);
    }
    if (buttons.length) {
      const key = [...new Set(buttons)].sort().join("+");
      if (INPUT_GLYPHS[key] !== undefined) out += glyph(INPUT_GLYPHS[key]);
    }
  }
  return out;
}

/** The move's command without a leading stance prefix or a leading ws/ss before a digit. */
export function ownCommand(cmd: string): { stance: string | null; rest: string } {
  const src = String(cmd ?? "").trim();
  const m = /^([A-Za-z][A-Za-z0-9]*)\.(.*)$/.exec(src);
  if (m && !/^[1-4]$/.test(m[1])) return { stance: m[1], rest: m[2] };
  const w = /^(ws|ss)(?=[1-4])(.*)$/.exec(src);
  if (w) return { stance: w[1].toUpperCase(), rest: w[2] };
  return { stance: null, rest: src };
}

const STANCE_PREAMBLES: Readonly<Record<string, readonly string[]>> = {
  BT: ["相手に背を向けて", "背向け中に", "背向け中"],
  FC: ["しゃがんだ状態で", "しゃがみ中に", "しゃがみ中"],
  WS: ["立ち途中に", "立ち途中"],
  SS: ["左横移動中に", "右横移動中に", "横移動中に", "左横移動中", "右横移動中", "横移動中"],
  WR: ["走り中に", "走り中", "走行中に", "走行中"],
  H: ["ヒート状態で", "ヒート中のみ", "ヒート中"],
};

function inputsToGlyphs(text: string): string {
  return text.replace(/\[([^\][]+?)(～)?\]/g, (whole, inner: string, tilde?: string) => {
    const key = inner.trim();
    if (tilde && HELD_OF[key]) return glyph(INPUT_GLYPHS[HELD_OF[key]]);
    return INPUT_GLYPHS[key] !== undefined ? glyph(INPUT_GLYPHS[key]) : whole;
  });
}

function protectBrackets(text: string): string {
  let depth = 0;
  let out = "";
  for (const ch of text) {
    if (ch === "（" || ch === "(" || ch === "【" || ch === "「") depth++;
    else if ((ch === "）" || ch === ")" || ch === "】" || ch === "」") && depth > 0) depth--;
    out += ch === "、" && depth > 0 ? SEP : ch;
  }
  return out;
}

// ---------------------------------------------------------------- stage 1: tags

const SWORD_ONLY_NOTE = /[（(]?無刀ノ極中は(?:使用\/移行|使用|移行)不能[）)]?/;
const SWORD_ONLY_NOTE_ALL = new RegExp(SWORD_ONLY_NOTE.source, "g");

function stageOne(text: string, move: DetailMove, stanceNames: Map<string, string>, english: boolean) {
  const { stance, rest } = ownCommand(move.cmd);
  const G = commandGlyphs(rest);
  let t = inputsToGlyphs(text);
  t = t
    .replace(/[（(]相手ダウン中に?[）)]|相手ダウン中に/g, "")
    .replace(/無刀ノ極中は[^、]*?に変化(?:する)?/g, "")
    .replace(/[（(](?:立ち|しゃがみ)状態[）)]/g, "")
    .replace(/ダウン状態の相手にヒット時、/g, "")
    .replace(new RegExp(`(${GLYPH_RUN})(?:空中で|着地際に)`, "g"), "$1");

  // The command's own stance is already shown by the command: its preambles go.
  if (stance) {
    const own = [...(STANCE_PREAMBLES[stance] ?? STANCE_PREAMBLES[stance.replace(/[LR]$/, "")] ?? [])];
    for (const [name, code] of stanceNames) if (code === stance) own.push(name + "中に", name + "中");
    for (const [abbr, code] of Object.entries(FULL_WIDTH_CODES)) if (code === stance) own.push(abbr + "中に", abbr + "中");
    for (const p of longestFirst(own)) t = t.split(p).join("");
  }

  // A clause that repeats the move's own input loses it (unless the input leads into "で…").
  if (G && !String(move.cmd).includes("*")) {
    const lead = "(^|、)((?:カウンターヒット時|正面地上ヒット時|正面ヒット時|ヒット or ガード時|ヒット時|ガード時|相手に接近して)?)";
    t = t.replace(new RegExp(lead + escapeRe(G) + "(?!で)", "g"), "$1$2");
  }

  t = t
    .replace(/([^、（]+へ)（([^）]*(?:消費|回復|ダメージ)[^）]*)）/g, "$1、$2")
    .replace(new RegExp(`（(${GLYPH_RUN})で移行しない）`, "g"), "、$1で立ち状態へ")
    .replace(new RegExp(`${DIGITS}(?:～${DIGITS})?発目からも[^、]*?派生可能?`, "g"), "")
    .replace(/[^、]*?発目の上段攻撃から[^、]*?派生可能?/g, "")
    .replace(/（[^（）]*同時押し）/g, "")
    .replace(/（ヒート発動時を除く）/g, "")
    .replace(/投げ中に|相手の攻撃に合わせて|投げ後に|ホールド完成の瞬間に離す/g, "")
    .replace(new RegExp(`${GLYPH_RUN}(?:（or ${GLYPH_RUN}）)?を離さずに`, "g"), "")
    .replace(new RegExp(`${DIGITS}発目から(?!も)`, "g"), "")
    .replace(new RegExp(`${DIGITS}(?:～${DIGITS})?発目中に`, "g"), "")
    .replace(/キャセル/g, "キャンセル")
    .replace(/無刀ノ極を?解除/g, "抜刀状態へ")
    .replace(/構えを?解除/g, "立ち状態へ");

  t = protectBrackets(t);
  const hasSmash = t.includes("ヒートスマッシュ");
  const tags: string[] = [];
  const restClauses: string[] = [];
  const labelOf = (l: TagLabel) => (english ? l.en : l.ja);
  if (SWORD_ONLY_NOTE.test(t)) {
    tags.push(labelOf(SWORD_ONLY));
    t = t.replace(SWORD_ONLY_NOTE_ALL, "");
  }
  for (const raw of splitClauses(t, english)) {
    const clause = raw.trim();
    if (!clause) continue;
    if (hasSmash && clause === "ヒット時投げへ") continue;
    const probe = english ? clause.toLowerCase() : clause;
    if (!english && SKIP_PHRASES.some((p) => probe.includes(p))) continue;
    const candidates: Array<{ row: TagRow; len: number }> = [];
    for (const r of TAG_ROWS) {
      const phrases = english ? r.en : r.ja;
      let best = 0;
      for (const p of phrases) {
        // English notes carry numbers and extra words around the phrase: contained is enough.
        const hit = r.exact && !english ? probe === p : probe.includes(p);
        if (hit && p.length > best) best = p.length;
      }
      if (best) candidates.push({ row: r, len: best });
    }
    if (!candidates.length) {
      restClauses.push(clause);
      continue;
    }
    candidates.sort((a, b) => b.len - a.len);
    const groups = new Set<string>();
    for (const c of candidates) {
      if (c.row.group) {
        if (groups.has(c.row.group)) continue;
        groups.add(c.row.group);
      }
      const label = labelOf(c.row.label);
      if (!tags.includes(label)) tags.push(label);
    }
  }
  return { tags, rest: restClauses, G, stance };
}

function splitClauses(text: string, english: boolean): string[] {
  // English notes come one item a line ("* ..."); a Japanese text is one line of clauses.
  if (english) return text.split(/\r?\n/).map((l) => l.replace(/^\s*\*\s*/, ""));
  return text.split(/、|\r?\n/);
}

// ---------------------------------------------------------------- stage 2: body markup

const NAME = "[\u3040-\u30ff\u3400-\u9fff・ー々〇]{2,}";
const NAME_NOT_PARTICLE = `(?![でとにをはが])${NAME}`;

interface StancePatterns {
  cancelInto: RegExp | null;
  names: RegExp | null;
}
const stancePatterns = new WeakMap<Map<string, string>, StancePatterns>();

/** One alternation per use, longest name first, so a name is matched once at its place. */
function patternsOf(stanceNames: Map<string, string>): StancePatterns {
  const known = stancePatterns.get(stanceNames);
  if (known) return known;
  const alt = longestFirst(stanceNames.keys()).map((n) => (n === "立ち状態" ? "立ち状態(?!ヒット|ガード|地上)" : escapeRe(n)));
  const names = alt.length ? alt.join("|") : null;
  const made: StancePatterns = {
    cancelInto: names ? new RegExp(`で(${names})でキャンセル|でキャンセルして(${names})へ`, "g") : null,
    names: names ? new RegExp(names, "g") : null,
  };
  stancePatterns.set(stanceNames, made);
  return made;
}

const CONDITION_RE = new RegExp(CONDITION_PHRASES.map(([p]) => escapeRe(p)).join("|"), "g");
const CONDITION_OF = new Map(CONDITION_PHRASES);

function stageTwo(clauses: string[], G: string, stance: string | null, stanceNames: Map<string, string>, move: DetailMove, english: boolean): string[] {
  const out: string[] = [];
  const patterns = patternsOf(stanceNames);
  for (const clause of clauses) {
    let c = clause;
    // The rewriting below looks for Japanese phrases and glyphs; plain English keeps its text.
    if (!JAPANESE.test(c) && !c.includes("<img")) {
      if (english) c = c.replace(/\bShifts? to /g, "{cmd_38}");
      out.push(c);
      continue;
    }
    c = c.replace(/^(.+?へ)[（(](.+?へ)[）)]$/, (_, x: string, y: string) => `${x}、${G && y.startsWith(G) ? y.slice(G.length) : y}`);
    c = c.replace(new RegExp(`途中で止めると(${NAME})へ`), "{cond:STOP}{cmd_38}$1");
    c = c.replace(/（ヒート状態持続中は投げ抜け不能）/g, "{cond:NOH}");
    c = c.replace(/投げ抜け(?=<img|[[（(])/g, "{brk}");
    c = c.replace(
      new RegExp(`(?:${NAME}中に)?(?:タイミングよく|ジャスト(?:タイミング)?で)?(${GLYPH_RUN})(?:（or (${GLYPH_RUN})）)?(?:（(?:ジャスト|タイミングよく)）)?でパワーアップ`, "g"),
      (_, a: string, b?: string) => `{pwr}${a}${b ? `{cmd_01}${b}{cmd_02}` : ""}`,
    );
    c = c.replace(/ディレイでパワーアップ/g, "{cond:DELAY}{pwr}");
    c = c.replace(/体力が少な[^、]*?ダメージアップ/g, "{cond:LOWHP}{pwr}");
    c = c.replace(/[^、]*?保有時パワーアップ/g, "{cond:BUFF}{pwr}");
    c = c.replace(new RegExp(`(${GLYPH_RUN})(?:から)?の攻撃に繋がる`, "g"), "{ext}$1");
    c = c.replace(new RegExp(`(?:[^、]*?攻撃を捌いた時に)?(${GLYPH_RUN})で追加攻撃`, "g"), "{ext}$1");
    c = c.replace(/（無刀ノ極中は(?:使用\/移行|使用|移行)不能）/g, "、{cond:xNSS}").replace(/無刀ノ極中は(?:使用\/移行|使用|移行)不能/g, "{cond:xNSS}");
    if (/(?:\d+発目から|\d+発目をキャンセルして|キャンセルして)?ダッキング・ウィービング・スウェーへシフト可/.test(c)) {
      out.push(
        `{cmd_38}{st:DCK}${glyph(7)}${glyph(23)}{cmd_01}${glyph(7)}${glyph(27)}{cmd_02}`,
        `{cmd_38}{st:LWV}${glyph(23)}`,
        `{cmd_38}{st:RWV}${glyph(27)}`,
        `{cmd_38}{st:SWY}${glyph(6)}${glyph(27)}{cmd_01}${glyph(6)}${glyph(23)}{cmd_02}`,
      );
      continue;
    }
    c = c.replace(/[（(]or (.+?) or (.+?)[）)]/g, (_, x: string, y: string) => {
      const strip = (s: string) => (G && s.startsWith(G) ? s.slice(G.length) : s);
      return `{cmd_01}${strip(x)},${strip(y)}{cmd_02}`;
    });
    c = stanceAlternatives(c, G, stance, stanceNames);
    c = c.replace(/動作を(?=キャンセル)/g, "").replace(/(キャンセルして)直接/g, "$1").replace(new RegExp(`${DIGITS}発目を(?=キャンセル)`, "g"), "");
    if (patterns.cancelInto)
      c = c.replace(patterns.cancelInto, (_, a?: string, b?: string) => `{cmd_38}{stc:${stanceNames.get((a ?? b)!.replace(/(?:ヒット|ガード|地上)$/, ""))}}`);
    c = c.replace(new RegExp(`で(?:${DIGITS}発目|攻撃)を?キャンセル$`), "{cmd_38}{cxl}");
    c = c.replace(/投げへ/g, "{cmd_38}{st:THR}");
    c = c.replace(/擺歩２歩目からの技に派生可/g, "{cmd_38}擺歩{n:+2歩}");
    c = c.replace(new RegExp(`ヒート状態持続中に相手のパンチ攻撃を受け止めると(${NAME})へ`), "{cond:H}{n:$1付与}");
    c = transitionArrows(c);
    if (english) c = c.replace(/\bShifts? to /g, "{cmd_38}");
    if (patterns.names) c = c.replace(patterns.names, (n) => `{st:${stanceNames.get(n)}}`);
    c = c.replace(CONDITION_RE, (p) => `{cond:${CONDITION_OF.get(p)}}`);
    c = c.replace(new RegExp(`(${GLYPH_RUN})で(?=\\{st:|ウィービング)`, "g"), "$1{cmd_38}");
    c = c.replace(/(\{(?:st|stc):[^{}]*\})(?:中に|へ|に|中|発動)/g, "$1");
    c = c.replace(/(<img id="cmd_\d+"\/>)ホールド/g, "$1").replace(/ホールド(?=<img id="cmd_1[1-8]"\/>|\s)/g, "");
    c = moveLinks(c);
    out.push(c);
  }
  if (!out.some((c) => c.includes("{pwr}"))) {
    const pwr = powerUpFromNotes(move.notes ?? "");
    if (pwr) out.push(pwr);
  }
  return out;
}

// A transition named after an input or a situation: "<input>で(ヒット時に)<name>へ", or a clause
// "ヒット時に<name>へ". The arrow takes the place of the particles around the name, so the name is
// left for the stance names (or the move links) to pick up and the situation for the conditions.
const TRANSITION_NAME = "(?![でとにをはが])[\u3040-\u30ff\u3400-\u9fff・ー々〇]{2,16}";
const SITUATION = `(?:${CONDITION_PHRASES.map(([p]) => escapeRe(p)).join("|")})`;
const TRANSITION_AFTER_INPUT = new RegExp(`(${GLYPH_RUN}|[）)\\]])で(?:(${SITUATION})に)?(?:直接)?(${TRANSITION_NAME})へ(?=[（(]|$)`);
const TRANSITION_CLAUSE = new RegExp(`^(${SITUATION})に(?:直接)?(${TRANSITION_NAME})へ(?=[（(]|$)`);

function transitionArrows(c: string): string {
  return c
    .replace(TRANSITION_AFTER_INPUT, (_, input: string, situation: string | undefined, name: string) => `${input}${situation ?? ""}{cmd_38}${name}`)
    .replace(TRANSITION_CLAUSE, (_, situation: string, name: string) => `${situation}{cmd_38}${name}`);
}

function stanceAlternatives(c: string, G: string, ownStance: string | null, stanceNames: Map<string, string>): string {
  if (!/^(?:or |相手に背を向けて|背向け中)/.test(c)) return c;
  const names = longestFirst(stanceNames.keys());
  const alternatives = c.replace(/^or /, "").split(/\s*or\s*/);
  const made: string[] = [];
  for (let alt of alternatives) {
    alt = alt.replace(/^(?:（相手[^）]*）|（空中[^）]*）|レイジ状態で|ヒート状態で|ヒート発動時|ヒート中のみ|相手に接近して|接近して|空中の相手に(?:対して)?)/, "");
    const codes: string[] = [];
    for (;;) {
      let m: RegExpExecArray | null;
      if ((m = /^(?:しゃがんだ状態で|しゃがみ(?:中に|状態で|中|に))/.exec(alt))) codes.push("FC");
      else if ((m = /^(?:相手に背を向けて|背向け(?:中に|状態で|中|に))/.exec(alt))) codes.push("BT");
      else if ((m = /^立ち途中に?/.exec(alt))) codes.push("WS");
      else if ((m = /^横移動中に?/.exec(alt))) codes.push("SS");
      else {
        const n = names.find((x) => new RegExp(`^${escapeRe(x)}(?:中に|状態で|中|に)`).test(alt));
        if (!n) break;
        m = new RegExp(`^${escapeRe(n)}(?:中に|状態で|中|に)`).exec(alt)!;
        codes.push(stanceNames.get(n)!);
      }
      alt = alt.slice(m[0].length);
    }
    alt = alt.replace(/ホールド$/, "").replace(/[【】]/g, "");
    const g = new RegExp(`^(${GLYPH_RUN})(?:ヒット|[（(].*)?$`).exec(alt);
    if (!g) return c;
    let glyphs = g[1];
    const fcAlone = codes.length === 1 && codes[0] === "FC";
    const withoutDown = G.replace(/^<img id="cmd_(?:4|12)"\/>/, "");
    if (glyphs === G || (fcAlone && glyphs === withoutDown)) glyphs = "";
    const tokens = codes.filter((code, i) => !(i === 0 && code === ownStance)).map((code) => `{st:${code}}`);
    made.push(tokens.join("") + glyphs);
  }
  return made.length ? `(${made.join(", ")})` : c;
}

function moveLinks(c: string): string {
  return c
    .replace(new RegExp(`で(?:${DIGITS}発目を)?キャンセルして(${NAME_NOT_PARTICLE})へ`, "g"), "{cxl}{mv:$1}")
    .replace(new RegExp(`で(${NAME_NOT_PARTICLE})にシフト可`, "g"), "{mv:$1}")
    .replace(new RegExp(`\\{cmd_38\\}(${NAME_NOT_PARTICLE})$`), "{cmd_38}{mv:$1}")
    .replace(new RegExp(`^(${NAME_NOT_PARTICLE})へ$`), "{mv:$1}")
    .replace(new RegExp(`(?:最終段)?ホールドで(${NAME_NOT_PARTICLE})へ`, "g"), "{ext}{n:ホールド}{cmd_38}{mv:$1}")
    .replace(new RegExp(`で(${NAME_NOT_PARTICLE})へ`, "g"), "{cmd_38}{mv:$1}")
    .replace(/で延長/g, "{n:延長}")
    .replace(/で短縮/g, "{n:短縮}")
    .replace(/で振り向き投げ|異なる方向に投げる|逆方向に投げる/g, "{n:投げ方向変更}")
    .replace(new RegExp(`[^、]*?掴んだ場合は(${NAME_NOT_PARTICLE})に変化`, "g"), "{cmd_38}{mv:$1}")
    .replace(new RegExp(`(${NAME_NOT_PARTICLE})からの技に派生可能?`, "g"), "{ext}{mv:$1}");
}

/** "Powered up input: X" and its variants in the English notes, as a power-up clause. */
export function powerUpFromNotes(notes: string): string | null {
  const m = /(?:Powered up input:|Power up with input|Input with)\s*([^\n]+?)(?:\s+for more damage)?\s*$/im.exec(notes);
  if (!m) return null;
  const alts = m[1]
    .replace(/[.;]\s*$/, "")
    .split(/\s+or\s+/)
    .map((a) => commandGlyphs(ownCommand(a.trim()).rest))
    .filter(Boolean);
  if (!alts.length) return null;
  return `{pwr}${alts[0]}${alts.length > 1 ? `{cmd_01}${alts.slice(1).join(",")}{cmd_02}` : ""}`;
}

// ---------------------------------------------------------------- entry point

/**
 * Tags and body markup of one detail text. The character's stance names (code → Japanese name)
 * come from the loaded stance glossary unless `characterStances` gives them.
 */
export function extractDetail(
  text: string,
  move: DetailMove,
  characterId: string,
  characterStances: Readonly<Record<string, string>> = characterStancesOf(characterId),
): ExtractedDetail {
  const source = String(text ?? "");
  const english = !JAPANESE.test(source);
  const stanceNames = stanceNameMap(characterStances);
  const one = stageOne(source, move, stanceNames, english);
  const body = stageTwo(one.rest, one.G, one.stance, stanceNames, move, english);
  const clauses: string[] = [];
  for (const joined of body) {
    for (const part of joined.split(/、|\r?\n/)) {
      const clause = part.split(SEP).join("、").trim();
      if (clause && !clauses.includes(clause)) clauses.push(clause);
    }
  }
  return { tags: one.tags, body: clauses.join("、"), residual: clauses.filter(hasJapaneseOutsideTokens) };
}
