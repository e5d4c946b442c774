// The standard command notation of moves (`f,n,d,df+2`), its parser, and the ten-key (numpad) form
// Japanese and Korean players type (`6n23RP`).

export interface CommandStep {
  buttons: number[];
  dir: string;
  dirHold: boolean;
  motion: string[];
  state: string;
  stance: string;
  btnHold: boolean;
  text: string;
  alts: CommandStep[];
  delayBefore: boolean;
  justBefore: boolean;
}

export interface ParsedCommand {
  stance?: string;
  note?: string;
  steps: CommandStep[];
  raw: string;
  ok: boolean;
}

export const DIRECTIONS: readonly string[] = ["f", "b", "d", "u", "df", "db", "uf", "ub", "n"];
const DIRECTION_SET = new Set(DIRECTIONS);
export const MOTIONS: Readonly<Record<string, readonly string[]>> = {
  qcf: ["d", "df", "f"],
  qcb: ["d", "db", "b"],
  hcf: ["b", "db", "d", "df", "f"],
  hcb: ["f", "df", "d", "db", "b"],
};
const STATE_WORD = /^(iws|ws|wr|cd)([0-9]*)$/i;
const PREFIX = /^([A-Za-z][A-Za-z0-9]{0,7})\.(?=.)/;

function emptyStep(): CommandStep {
  return {
    buttons: [],
    dir: "",
    dirHold: false,
    motion: [],
    state: "",
    stance: "",
    btnHold: false,
    text: "",
    alts: [],
    delayBefore: false,
    justBefore: false,
  };
}

function takePrefixes(text: string): { codes: string[]; rest: string } {
  const codes: string[] = [];
  let rest = text;
  for (let m = PREFIX.exec(rest); m; m = PREFIX.exec(rest)) {
    codes.push(m[1]);
    rest = rest.slice(m[0].length);
  }
  return { codes, rest };
}

function addButton(step: CommandStep, digit: string): void {
  const b = Number(digit);
  if (b >= 1 && b <= 4) step.buttons.push(b);
}

/** Reads one input (no separators, no alternatives) into a step. */
function readPart(part: string, step: CommandStep): void {
  let body = part;
  const stars = /\*+$/.exec(body);
  if (stars) {
    step.btnHold = true;
    body = body.slice(0, stars.index);
  }
  if (/[[\]]/.test(body)) {
    step.btnHold = true;
    body = body.replace(/[[\]]/g, "");
  }
  const text: string[] = [];
  for (const raw of body.split("+")) {
    const tok = raw.trim();
    if (tok === "") continue;
    const state = STATE_WORD.exec(tok);
    if (/^[1-4]$/.test(tok)) addButton(step, tok);
    else if (state) {
      step.state = state[1].toLowerCase();
      for (const d of state[2]) addButton(step, d);
    } else if (DIRECTION_SET.has(tok.toLowerCase())) {
      step.dir = tok.toLowerCase();
      step.dirHold = tok !== tok.toLowerCase() && step.dir !== "n";
    } else if (/^[0-9]+$/.test(tok)) for (const d of tok) addButton(step, d);
    else if (Object.hasOwn(MOTIONS, tok.toLowerCase())) step.motion.push(...MOTIONS[tok.toLowerCase()]);
    else text.push(tok);
  }
  step.text = text.join("+");
}

const hasInput = (s: CommandStep) => s.buttons.length > 0 || s.dir !== "" || s.motion.length > 0;
const isEmptyStep = (s: CommandStep) =>
  !hasInput(s) && s.state === "" && s.text === "" && s.stance === "" && s.alts.length === 0;

function readStep(raw: string): CommandStep {
  const { codes, rest } = takePrefixes(raw.trim());
  const stance = codes.join(" ");
  if (!rest.includes("_")) {
    const step = emptyStep();
    step.stance = stance;
    readPart(rest, step);
    return step;
  }
  const alts: CommandStep[] = [];
  for (const piece of rest.split("_")) {
    const own = takePrefixes(piece.trim());
    const alt = emptyStep();
    alt.stance = own.codes.join(" ");
    readPart(own.rest, alt);
    const prev = alts[alts.length - 1];
    if (
      prev && alt.buttons.length > 0 && alt.dir === "" && alt.stance === "" && alt.state === "" &&
      alt.motion.length === 0 && prev.dir !== "" && prev.buttons.length > 0
    ) {
      alt.dir = prev.dir;
      alt.dirHold = prev.dirHold;
    }
    alts.push(alt);
  }
  if (alts.length === 1) {
    const only = alts[0];
    return { ...only, stance: [stance, only.stance].filter(Boolean).join(" ") };
  }
  for (const a of alts) if (a.stance === stance) a.stance = "";
  return { ...alts[0], stance, alts };
}

/** Parses a command of the standard notation; never fails (`ok` tells whether any input was read). */
export function parseCommand(text: string): ParsedCommand {
  const raw = text;
  let rest = String(text ?? "").trim();
  const out: ParsedCommand = { steps: [], raw, ok: false };
  if (rest.startsWith("(")) {
    const close = rest.indexOf(")");
    if (close > 1) {
      out.note = rest.slice(1, close);
      rest = rest.slice(close + 1).replace(/^\./, "");
    }
  }
  const { codes, rest: body } = takePrefixes(rest);
  if (codes.length) out.stance = codes.join(" ");
  const pieces = body.split(/([,~:])/);
  let sep = "";
  for (const piece of pieces) {
    if (piece === "," || piece === "~" || piece === ":") {
      sep = piece;
      continue;
    }
    if (piece.trim() === "") continue;
    const step = readStep(piece);
    step.delayBefore = sep === "~";
    step.justBefore = sep === ":";
    sep = "";
    if (!isEmptyStep(step)) out.steps.push(step);
  }
  out.ok = out.steps.some(hasInput);
  return out;
}

// ---------------------------------------------------------------- ten-key

const TENKEY_DIR: Readonly<Record<string, string>> = {
  "1": "db", "2": "d", "3": "df", "4": "b", "5": "n", "6": "f", "7": "ub", "8": "u", "9": "uf", N: "n",
};
const DIR_TENKEY: Readonly<Record<string, string>> = {
  db: "1", d: "2", df: "3", b: "4", n: "n", f: "6", ub: "7", u: "8", uf: "9",
};
const BUTTON_NAMES: Readonly<Record<string, number[]>> = {
  WP: [1, 2], WK: [3, 4], LP: [1], RP: [2], LK: [3], RK: [4],
};
const BUTTON_OF: readonly string[] = ["", "LP", "RP", "LK", "RK"];
const MOTION_TENKEY: Readonly<Record<string, string>> = { qcf: "236", qcb: "214", hcf: "41236", hcb: "63214" };
export const TENKEY_MOTIONS: Readonly<Record<string, string>> = { "236": "qcf", "214": "qcb", "41236": "hcf", "63214": "hcb" };

interface TenkeyGroup {
  prefix: string;
  dir: string;
  buttons: number[];
  sep: string;
  hold: boolean;
}

function buttonNameAt(upper: string, i: number): string | null {
  const two = upper.slice(i, i + 2);
  return Object.hasOwn(BUTTON_NAMES, two) ? two : null;
}

/**
 * Reads ten-key text (`6n23RP`, `wsLP`, `SLS.LP`) as a standard command; null when it is not ten-key.
 * `stanceCodes` are the current character's stance codes, so `DEWRK` can mean `DEW.4`.
 */
export function fromTenkey(text: string, stanceCodes?: readonly string[]): string | null {
  const src = String(text ?? "").replace(/\s+/g, "");
  if (src === "") return null;
  const up = src.toUpperCase();
  const codes = (stanceCodes ?? []).filter(Boolean).slice().sort((a, b) => b.length - a.length);
  const groups: TenkeyGroup[] = [];
  let open: TenkeyGroup | null = null;
  let plus = false;
  let sep = "";
  const start = (g: Partial<TenkeyGroup>): TenkeyGroup => {
    const group: TenkeyGroup = { prefix: "", dir: "", buttons: [], sep: groups.length ? sep || "," : "", hold: false, ...g };
    sep = "";
    groups.push(group);
    return group;
  };
  let i = 0;
  while (i < up.length) {
    const c = up[i];
    const prefixOnly = open !== null && open.dir === "" && open.buttons.length === 0;
    if (open === null || prefixOnly) {
      let prefix: string | null = null;
      const state = /^(IWS|WS|WR|CD)/.exec(up.slice(i));
      if (state && buttonNameAt(up, i + state[1].length)) prefix = src.slice(i, i + state[1].length);
      if (prefix === null) {
        const m = /^[A-Za-z][A-Za-z0-9]{0,7}\./.exec(src.slice(i));
        if (m) prefix = m[0];
      }
      if (prefix === null) {
        const code = codes.find((k) => up.startsWith(k.toUpperCase(), i));
        if (code) {
          prefix = src.slice(i, i + code.length);
          i += code.length;
          if (open && prefixOnly) open.prefix += prefix + ".";
          else open = start({ prefix: prefix + "." });
          plus = false;
          continue;
        }
      }
      if (prefix !== null) {
        i += prefix.length;
        if (open && prefixOnly) open.prefix += prefix;
        else open = start({ prefix });
        plus = false;
        continue;
      }
    }
    const button = buttonNameAt(up, i);
    if (button) {
      if (open && (open.buttons.length === 0 || plus)) open.buttons.push(...BUTTON_NAMES[button]);
      else open = start({ buttons: [...BUTTON_NAMES[button]] });
      plus = false;
      i += 2;
      continue;
    }
    if (/[1-9N]/.test(c)) {
      if (open && open.prefix !== "" && open.dir === "" && open.buttons.length === 0) open.dir = TENKEY_DIR[c];
      else open = start({ dir: TENKEY_DIR[c] });
      plus = false;
      i++;
      continue;
    }
    if (c === "+") {
      plus = true;
      i++;
      continue;
    }
    if (c === "," || c === "~" || c === ":" || c === "_") {
      open = null;
      sep = c;
      plus = false;
      i++;
      continue;
    }
    if (c === "*") {
      if (!open || (open.dir === "" && open.buttons.length === 0)) return null;
      open.hold = true;
      i++;
      continue;
    }
    return null;
  }
  if (groups.length === 0) return null;
  let out = "";
  for (const g of groups) {
    if (g.dir !== "" && g.prefix !== "" && !g.prefix.endsWith(".")) return null;
    const body = [g.dir, ...g.buttons.map(String)].filter(Boolean).join("+");
    out += g.sep + g.prefix + body + (g.hold ? "*" : "");
  }
  return out;
}

function buttonsTenkey(buttons: readonly number[]): string {
  const sorted = [...buttons].sort((a, b) => a - b);
  const key = sorted.join("+");
  if (key === "1+2") return "WP";
  if (key === "3+4") return "WK";
  return sorted.map((b) => BUTTON_OF[b]).join("+");
}

function partTenkey(part: string): string | null {
  const stars = /\*+$/.exec(part)?.[0] ?? "";
  let body = stars ? part.slice(0, -stars.length) : part;
  let prefix = "";
  for (let m = /^[A-Za-z][A-Za-z0-9]{0,7}\./.exec(body); m; m = /^[A-Za-z][A-Za-z0-9]{0,7}\./.exec(body)) {
    prefix += m[0];
    body = body.slice(m[0].length);
  }
  const state = /^(ws|wr|cd)(?![a-z])/i.exec(body);
  if (state) {
    prefix += state[1];
    body = body.slice(state[1].length).replace(/^\+/, "");
  }
  if (body === "") return prefix + stars;
  if (body.includes("_")) {
    const alts = readStep(body);
    const list = alts.alts.length ? alts.alts : [alts];
    const written: string[] = [];
    for (const a of list) {
      if (a.text || a.stance || a.state || a.motion.length || (a.dir === "" && a.buttons.length === 0)) return null;
      written.push((a.dir ? DIR_TENKEY[a.dir] : "") + (a.buttons.length ? buttonsTenkey(a.buttons) : ""));
    }
    return prefix + written.join("_") + stars;
  }
  let dir: string | null = null;
  const buttons: number[] = [];
  for (const tok of body.split("+")) {
    if (/^[1-4]$/.test(tok)) buttons.push(Number(tok));
    else if (Object.hasOwn(MOTION_TENKEY, tok.toLowerCase()) || DIRECTION_SET.has(tok.toLowerCase())) {
      if (dir !== null) return null;
      const low = tok.toLowerCase();
      dir = MOTION_TENKEY[low] ?? DIR_TENKEY[low];
    } else return null;
  }
  return prefix + (dir ?? "") + (buttons.length ? buttonsTenkey(buttons) : "") + stars;
}

/** The ten-key form of a command when asked for and possible; otherwise the command unchanged. */
export function toTenkey(cmd: string, notation: "std" | "tenkey" = "tenkey", tekken8 = true): string {
  if (!tekken8 || notation !== "tenkey") return cmd;
  const pieces = String(cmd ?? "").split(/([,~:])/);
  let out = "";
  for (const piece of pieces) {
    if (piece === ",") continue;
    if (piece === "~" || piece === ":") {
      out += piece;
      continue;
    }
    if (piece === "") continue;
    const written = partTenkey(piece.trim());
    if (written === null) return cmd;
    out += written;
  }
  return out === "" ? cmd : out;
}

/** Whether the command holds an `H.` prefix at its start or after `,`, `~` or `:`. */
export function isHeatCommand(cmd: string): boolean {
  return /(^|[,~:]\s*)(?:[A-Za-z][A-Za-z0-9]{0,7}\.)*H\./.test(String(cmd ?? ""));
}

// ---------------------------------------------------------------- detail markup

export const GLYPHS: Readonly<Record<number, string>> = {
  3: "db", 4: "d", 5: "df", 6: "b", 7: "f", 8: "ub", 9: "u", 10: "uf",
  11: "DB", 12: "D", 13: "DF", 14: "B", 15: "F", 16: "UB", 17: "U", 18: "UF",
  20: "1", 21: "2", 22: "1+2", 23: "3", 24: "1+3", 25: "2+3", 26: "1+2+3", 27: "4", 28: "1+4", 29: "2+4",
  30: "1+2+4", 31: "3+4", 32: "1+3+4", 33: "2+3+4", 34: "1+2+3+4", 35: "n",
};

export type DetailTokenKind =
  | "key" | "hold" | "bad" | "cancelstance" | "stance" | "cond" | "movelink" | "note" | "bracket" | "arrow"
  | "cancelonly" | "throwbreak" | "powerup" | "extension" | "icon" | "text";

export interface DetailToken {
  kind: DetailTokenKind;
  text: string;
}

const WORD_TOKENS: Readonly<Record<string, DetailToken>> = {
  cmd_01: { kind: "bracket", text: "(" },
  cmd_02: { kind: "bracket", text: ")" },
  cmd_38: { kind: "arrow", text: "→" },
  cxl: { kind: "cancelonly", text: "cxl" },
  brk: { kind: "throwbreak", text: "brk" },
  pwr: { kind: "powerup", text: "pwr" },
  ext: { kind: "extension", text: "ext" },
  gui_rb: { kind: "icon", text: "連打" },
  gui_bank0_heat: { kind: "icon", text: "ヒート" },
  gui_bank0_rage: { kind: "icon", text: "レイジ" },
  gui_bank0_LP: { kind: "icon", text: "LP" },
  gui_bank0_RK: { kind: "icon", text: "RK" },
};
const VALUE_TOKENS: Readonly<Record<string, DetailTokenKind>> = {
  stc: "cancelstance", st: "stance", cond: "cond", mv: "movelink", n: "note",
};

/** Splits detail markup into tokens; everything between markup is plain text. */
export function tokenizeDetail(markup: string): DetailToken[] {
  const src = String(markup ?? "");
  const out: DetailToken[] = [];
  const re = /<img\s+id="cmd_(\d+)"\s*\/?>|\{([^{}]*)\}/g;
  let last = 0;
  for (let m = re.exec(src); m; m = re.exec(src)) {
    if (m.index > last) out.push({ kind: "text", text: src.slice(last, m.index) });
    last = re.lastIndex;
    if (m[1] !== undefined) {
      const glyph = GLYPHS[Number(m[1])];
      if (glyph === undefined) out.push({ kind: "bad", text: `cmd_${m[1]}` });
      else out.push({ kind: /^[A-Z]/.test(glyph) ? "hold" : "key", text: glyph });
      continue;
    }
    const inner = m[2];
    const colon = inner.indexOf(":");
    const head = colon < 0 ? inner : inner.slice(0, colon);
    if (colon >= 0 && Object.hasOwn(VALUE_TOKENS, head)) out.push({ kind: VALUE_TOKENS[head], text: inner.slice(colon + 1) });
    else if (colon < 0 && Object.hasOwn(WORD_TOKENS, inner)) out.push({ ...WORD_TOKENS[inner] });
    else out.push({ kind: "bad", text: inner });
  }
  if (last < src.length) out.push({ kind: "text", text: src.slice(last) });
  return out;
}

// ---------------------------------------------------------------- condition codes

interface CondRow {
  ja: string;
  en: string;
  tipJa: string;
  tipEn: string;
}

export const condCodes: Readonly<Record<string, CondRow>> = {
  FCH: { ja: "正面CH", en: "fCH", tipJa: "正面地上カウンターヒット時", tipEn: "front grounded CH" },
  CH: { ja: "CH", en: "CH", tipJa: "カウンターヒット時", tipEn: "on CH" },
  NOH: { ja: "✕H", en: "✕Heat", tipJa: "ヒート中は投げ抜け不能（抜けはヒート外のみ）", tipEn: "unbreakable in Heat" },
  CLHG: { ja: "近正面H/G", en: "close fH/G", tipJa: "近距離・正面・立ちヒット または 近距離・立ちガード時", tipEn: "close front standing hit or close standing block" },
  CLFHIT: { ja: "近正面HIT", en: "clsfHIT", tipJa: "近距離(密着)正面ヒット時", tipEn: "close-range front hit" },
  FHIT: { ja: "正面HIT", en: "fHIT", tipJa: "正面ヒット時", tipEn: "front hit" },
  GHIT: { ja: "地上HIT", en: "grdHIT", tipJa: "地上ヒット時", tipEn: "on grounded hit" },
  AHIT: { ja: "空中HIT", en: "airHIT", tipJa: "空中ヒット時", tipEn: "on airborne hit" },
  xNSS: { ja: "✕NSS", en: "✕NSS", tipJa: "無刀ノ極(NSS)中は使用/移行不能", tipEn: "unavailable in NSS" },
  NHG: { ja: "近H/G", en: "close H/G", tipJa: "近距離ヒット/ガード時", tipEn: "on close-range hit/block" },
  HG: { ja: "H/G", en: "H/G", tipJa: "ヒット/ガード時", tipEn: "on hit/block" },
  WIFF: { ja: "空振り", en: "Whiff", tipJa: "空振り時", tipEn: "on whiff" },
  FAR: { ja: "遠距離", en: "Far", tipJa: "遠距離で", tipEn: "at long range" },
  PARRY: { ja: "返し成功", en: "on parry", tipJa: "返し技成功後", tipEn: "after successful reversal" },
  HIT: { ja: "HIT", en: "HIT", tipJa: "ヒット時", tipEn: "on hit" },
  G: { ja: "G", en: "G", tipJa: "ガード時", tipEn: "on block" },
  WALL: { ja: "壁", en: "On wall", tipJa: "壁に当たると", tipEn: "on wall hit" },
  H: { ja: "H", en: "H", tipJa: "ヒート中のみ", tipEn: "only in Heat" },
  BUFF: { ja: "強化状態中", en: "Buff active", tipJa: "強化状態を持っている時", tipEn: "while holding buff" },
  DELAY: { ja: "ディレイ", en: "Delay", tipJa: "ディレイ入力で", tipEn: "with delay" },
  LOWHP: { ja: "低体力", en: "Low HP", tipJa: "体力が少ないほどダメージアップ", tipEn: "more damage at low health" },
  STOP: { ja: "途中止め", en: "Stop", tipJa: "連打を途中で止めると", tipEn: "if stopped midway" },
  noHBHD: { ja: "✕HD", en: "✕HD", tipJa: "ヒート発動時・ヒートダッシュ発動時は移行しない", tipEn: "no transition on Heat activation / Heat Dash" },
  noHD: { ja: "✕HD", en: "✕HD", tipJa: "ヒートダッシュ発動時は移行しない", tipEn: "no transition on Heat Dash" },
  noCH: { ja: "✕CH", en: "✕CH", tipJa: "カウンターヒット時は構えに移行しない", tipEn: "no transition on counter hit" },
  ARMOR: { ja: "パワクラ成功", en: "Armor absorb", tipJa: "パワークラッシュで相手の攻撃を受け止めると", tipEn: "on power crush absorb" },
  CLOSE: { ja: "接近", en: "Close", tipJa: "相手に接近している時", tipEn: "when close to opponent" },
  SABAKI: { ja: "捌き成功時", en: "On sabaki", tipJa: "捌き成功時", tipEn: "on sabaki success" },
};

export function condLabel(code: string, lang: string): string {
  const row = Object.hasOwn(condCodes, code) ? condCodes[code] : undefined;
  if (!row) return code;
  return lang === "ja" ? row.ja : row.en;
}

export function condTip(code: string, lang: string): string {
  const row = Object.hasOwn(condCodes, code) ? condCodes[code] : undefined;
  if (!row) return code;
  return lang === "ja" ? row.tipJa : row.tipEn;
}
