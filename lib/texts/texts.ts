// The one text table of the pages: dotted keys, Japanese (default), English and Korean.
// A missing text shows its key, so a gap is visible on screen rather than blank.
import mainTable from "./table.json";
import authoredTable from "./authored.json";
import sf6OverrideTable from "./sf6Overrides.json";
// Each area of the pages keeps its texts in its own file; a key may live in one file only.
import accountsTexts from "./areas/accounts.json";
import settingsTexts from "./areas/settings.json";
import framedataTexts from "./areas/framedata.json";
import sheetsTexts from "./areas/sheets.json";
import logTexts from "./areas/log.json";
import communityTexts from "./areas/community.json";
import sheetpageTexts from "./areas/sheetpage.json";
import sheethoverTexts from "./areas/sheethover.json";
import sheetfocusTexts from "./areas/sheetfocus.json";
import eventsTexts from "./areas/events.json";
import playtimeTexts from "./areas/playtime.json";
import clipsTexts from "./areas/clips.json";
import publicpageTexts from "./areas/publicpage.json";
import recapTexts from "./areas/recap.json";
import practiceTexts from "./areas/practice.json";
import combosTexts from "./areas/combos.json";
import broadcastTexts from "./areas/broadcast.json";
import { currentGameId, type GameId } from "../game/gameBuild";
import { readSettings, patchSettings } from "../store/localStore";
import { JA_CARD_LABEL_MAP, JA_TAG_MAP, TAG_LABELS, type Lang, type LangTexts } from "./tables";

export type { Lang, LangTexts } from "./tables";
export type Notation = "std" | "tenkey";

export const LANGS: readonly Lang[] = ["ja", "en", "ko"];
export const LANG_NAMES: Record<Lang, string> = { ja: "日本語", en: "English", ko: "한국어" };
export const LOCALE_TAGS: Record<Lang, string> = { ja: "ja-JP", en: "en-US", ko: "ko-KR" };
// For pages that format with the runtime's default English locale.
export const LOCALE_TAGS_DEFAULT_EN: Record<Lang, string | undefined> = { ja: "ja-JP", en: undefined, ko: "ko-KR" };

/** The tables folded into one in a single pass (every page load does this before its first render). */
function mergeTables(tables: readonly Record<string, LangTexts>[]): Record<string, LangTexts> {
  const out: Record<string, LangTexts> = {};
  for (const table of tables) {
    for (const [k, v] of Object.entries(table)) {
      const have = out[k];
      // Written texts only fill gaps: a text an earlier table already holds is never replaced.
      out[k] = have ? { ...v, ...have } : { ...v };
    }
  }
  return out;
}

export const AREA_TABLES: Readonly<Record<string, Record<string, LangTexts>>> = {
  accounts: accountsTexts,
  settings: settingsTexts,
  framedata: framedataTexts,
  sheets: sheetsTexts,
  log: logTexts,
  community: communityTexts,
  sheetpage: sheetpageTexts,
  sheethover: sheethoverTexts,
  sheetfocus: sheetfocusTexts,
  playtime: playtimeTexts,
  events: eventsTexts,
  clips: clipsTexts,
  publicpage: publicpageTexts,
  recap: recapTexts,
  practice: practiceTexts,
  combos: combosTexts,
  broadcast: broadcastTexts,
};

export const TEXT_TABLE: Readonly<Record<string, LangTexts>> = mergeTables([
  mainTable as Record<string, LangTexts>,
  authoredTable as Record<string, LangTexts>,
  ...Object.values(AREA_TABLES),
]);
export const SF6_OVERRIDES: Readonly<Record<string, LangTexts>> = sf6OverrideTable as Record<string, LangTexts>;

export function isLang(v: unknown): v is Lang {
  return v === "ja" || v === "en" || v === "ko";
}

export function lookupText(key: string, lang: Lang, game: GameId = currentGameId()): string {
  const entry = (game !== "tekken8" && Object.hasOwn(SF6_OVERRIDES, key) ? SF6_OVERRIDES[key] : undefined)
    ?? (Object.hasOwn(TEXT_TABLE, key) ? TEXT_TABLE[key] : undefined);
  const text = entry?.[lang];
  return typeof text === "string" ? text : key;
}

export const t = lookupText;

/** Fills {name} placeholders; every occurrence of each name is replaced. */
export function fill(text: string, values: Record<string, string | number>): string {
  return text.replace(/\{([A-Za-z0-9_]+)\}/g, (m, name: string) =>
    Object.hasOwn(values, name) ? String(values[name]) : m,
  );
}

// The singular of each counted word a text writes after a number, by language. Japanese and Korean
// counters have one form for every number, so their lists are empty.
const SINGULAR: Record<Lang, Record<string, string>> = {
  ja: {},
  ko: {},
  en: {
    wins: "win", losses: "loss", draws: "draw", matches: "match", games: "game", days: "day",
    moves: "move", characters: "character", columns: "column",
  },
};
const pluralRules = new Map<Lang, Intl.PluralRules>();

/**
 * `fill` for a text that counts several things at once ("{w} wins, {l} losses"): a counted word
 * right after a number placeholder takes the form the language's plural rules give that number
 * ("1 win, 2 losses").
 */
export function fillCounts(text: string, values: Record<string, string | number>, lang: Lang): string {
  const forms = SINGULAR[lang];
  let rules = pluralRules.get(lang);
  if (!rules) pluralRules.set(lang, (rules = new Intl.PluralRules(LOCALE_TAGS[lang])));
  const r = rules;
  const counted = text.replace(/\{([A-Za-z0-9_]+)\}(\s+)([A-Za-z]+)\b/g, (m, name: string, gap: string, word: string) => {
    const v = values[name];
    const one = Object.hasOwn(forms, word.toLowerCase()) && typeof v === "number" && r.select(v) === "one";
    return one ? `{${name}}${gap}${matchCase(word, forms[word.toLowerCase()])}` : m;
  });
  return fill(counted, values);
}

function matchCase(like: string, word: string): string {
  return like[0] === like[0].toUpperCase() ? word[0].toUpperCase() + word.slice(1) : word;
}

/** A count text: the singular key's text for exactly one ("1 match"), else the plural's ("3 matches"),
 *  filled with {n} and any other values. */
export function countText(n: number, manyKey: string, oneKey: string, lang: Lang, values: Record<string, string | number> = {}): string {
  return fill(lookupText(n === 1 ? oneKey : manyKey, lang), { ...values, n });
}

export function currentLang(settings: Record<string, unknown> = readSettings()): Lang {
  return isLang(settings.lang) ? settings.lang : "ja";
}

export function defaultNotation(lang: Lang): Notation {
  return lang === "en" ? "std" : "tenkey";
}

export function currentNotation(settings: Record<string, unknown> = readSettings()): Notation {
  const n = settings.cmdNotation;
  return n === "std" || n === "tenkey" ? n : defaultNotation(currentLang(settings));
}

// Language and notation move together: choosing English switches command search to standard notation.
export function setLang(lang: Lang): void {
  patchSettings({ lang, cmdNotation: defaultNotation(lang) });
}

export function setNotation(n: Notation): void {
  patchSettings({ cmdNotation: n });
}

export function tagLabel(code: string | undefined | null, lang: Lang | undefined | null): string {
  if (!code) return code ?? "";
  if (!lang) return code;
  return TAG_LABELS[code]?.[lang] ?? code;
}

export function translateStoredLabel(text: string, lang: Lang, game: GameId = currentGameId()): string {
  if (lang === "ja") return text;
  if (Object.hasOwn(JA_TAG_MAP, text)) return tagLabel(JA_TAG_MAP[text], lang);
  if (Object.hasOwn(JA_CARD_LABEL_MAP, text)) return lookupText(JA_CARD_LABEL_MAP[text], lang, game);
  return text;
}

export function jaOrEn(lang: Lang): "ja" | "en" {
  return lang === "ja" ? "ja" : "en";
}

export function ordinal(n: number, lang: Lang): string {
  if (lang !== "en") return String(n);
  const abs = Math.abs(Math.trunc(n));
  const mod100 = abs % 100;
  if (mod100 >= 11 && mod100 <= 13) return `${n}th`;
  const last = abs % 10;
  return `${n}${last === 1 ? "st" : last === 2 ? "nd" : last === 3 ? "rd" : "th"}`;
}

export function dateTimeShort(date: Date, lang: Lang): string {
  const locale = LOCALE_TAGS[lang];
  const day = new Intl.DateTimeFormat(locale, { month: "numeric", day: "numeric" }).format(date);
  const time = new Intl.DateTimeFormat(locale, {
    hour: "numeric",
    minute: "2-digit",
    hour12: lang === "en",
  }).format(date);
  return `${day} ${time}`;
}

export function weekdayNames(lang: Lang): string[] {
  const fmt = new Intl.DateTimeFormat(LOCALE_TAGS[lang], { weekday: "short", timeZone: "UTC" });
  // 5 January 2026 is a Monday.
  return Array.from({ length: 7 }, (_, i) => fmt.format(new Date(Date.UTC(2026, 0, 5 + i))));
}

export function frameText(text: string, lang: Lang): string {
  const s = text.replace(/[\s,]+$/u, "").trim();
  if (!s) return "";
  const hasDigit = /[0-9]/.test(s);
  if (lang !== "en") {
    const stripped = s.replace(/i/g, "");
    return hasDigit ? stripped + "F" : stripped;
  }
  return hasDigit && !s.includes("i") ? "i" + s : s;
}

export function startupLabel(text: string, lang: Lang): string {
  const m = /[0-9]+/.exec(text);
  if (!m) return "";
  return lang === "en" ? "i" + m[0] : m[0] + "F";
}

export function hitLevelLabel(text: string, lang: Lang): string {
  if (!text) return "";
  if (lang === "ja") {
    const special = text.replace(/(^|[^A-Za-z])(s[ml])(?![A-Za-z])/gi, (_m, pre: string, tok: string) =>
      pre + (tok.toLowerCase() === "sm" ? "特中" : "特下"),
    );
    return special.replace(/[hml]/gi, (c) => ({ h: "上", m: "中", l: "下" })[c.toLowerCase() as "h" | "m" | "l"]);
  }
  if (lang === "ko") {
    return text.replace(/[hml]/gi, (c) => ({ h: "상", m: "중", l: "하" })[c.toLowerCase() as "h" | "m" | "l"]);
  }
  return text.toLowerCase();
}

export interface FrameLabels {
  block: string;
  hit: string;
  ch: string;
}

export function frameLabels(lang: Lang): FrameLabels {
  if (lang === "ja") return { block: "G", hit: "H", ch: "CH" };
  if (lang === "ko") return { block: "가드", hit: "히트", ch: "CH" };
  return { block: "B", hit: "H", ch: "CH" };
}

export function blockFrameLabel(n: number, lang: Lang): string {
  const label = frameLabels(lang).block;
  const num = n > 0 ? `+${n}` : String(n);
  return label.length === 1 ? label + num : `${label} ${num}`;
}
