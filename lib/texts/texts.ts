// The text look-ups of the pages: dotted keys, Japanese (default), English and Korean.
// A missing text shows its key, so a gap is visible on screen rather than blank.
// Each language's texts are a module of their own (scripts/langTexts.mjs makes them at build time): the
// page loads its language's before the first render, and another only when the language changes to it.
import { currentGameId, type GameId } from "../game/gameBuild";
import { readSettings, patchSettings, subscribeStore } from "../store/localStore";
import { JA_CARD_LABEL_MAP, JA_TAG_MAP, TAG_LABELS, type Lang } from "./tables";
import type { LangTable } from "./langTables";

export type { Lang, LangTexts } from "./tables";
export type Notation = "std" | "tenkey";

export const LANGS: readonly Lang[] = ["ja", "en", "ko"];
export const LANG_NAMES: Record<Lang, string> = { ja: "日本語", en: "English", ko: "한국어" };
export const LOCALE_TAGS: Record<Lang, string> = { ja: "ja-JP", en: "en-US", ko: "ko-KR" };
// For pages that format with the runtime's default English locale.
export const LOCALE_TAGS_DEFAULT_EN: Record<Lang, string | undefined> = { ja: "ja-JP", en: undefined, ko: "ko-KR" };

export function isLang(v: unknown): v is Lang {
  return v === "ja" || v === "en" || v === "ko";
}

const loaded: Partial<Record<Lang, LangTable>> = {};
const loading = new Map<Lang, Promise<void>>();
const loadListeners = new Set<() => void>();
// The build turns each of these into the module of that language's texts alone.
const LOADERS: Record<Lang, () => Promise<{ default: LangTable }>> = {
  ja: () => import("virtual:toravel-texts/ja"),
  en: () => import("virtual:toravel-texts/en"),
  ko: () => import("virtual:toravel-texts/ko"),
};

/** Makes a language's texts available to the look-ups (the loader's work; the tests install every language). */
export function installTexts(lang: Lang, table: LangTable): void {
  loaded[lang] = table;
  for (const fn of [...loadListeners]) fn();
}

export function textsLoadedForTests(lang: Lang): boolean {
  return loaded[lang] !== undefined;
}

/** Loads a language's texts once; settles at once when they are in. A failed load may be tried again. */
export function loadTexts(lang: Lang): Promise<void> {
  if (loaded[lang]) return Promise.resolve();
  let p = loading.get(lang);
  if (!p) {
    p = LOADERS[lang]().then(
      (m) => installTexts(lang, m.default),
      () => {
        loading.delete(lang);
      },
    );
    loading.set(lang, p);
  }
  return p;
}

/**
 * The texts of `lang` for the first render; when they cannot be loaded, those of the first other
 * language that can, so the page shows a language rather than keys (the chosen one is asked for
 * again on the next store change).
 */
export async function loadFirstTexts(lang: Lang): Promise<void> {
  for (const l of [lang, ...LANGS.filter((x) => x !== lang)]) {
    await loadTexts(l);
    if (loaded[l]) return;
  }
}

/** Every character the loaded texts of `lang` use, once each ("" before they are loaded). */
export function textCharacters(lang: Lang): string {
  const table = loaded[lang];
  if (!table) return "";
  const seen = new Set<string>();
  for (const part of [table.texts, table.sf6]) for (const text of Object.values(part)) for (const c of text) seen.add(c);
  return [...seen].join("");
}

/** Called once a language's texts have come in. */
export function subscribeTexts(fn: () => void): () => void {
  loadListeners.add(fn);
  return () => {
    loadListeners.delete(fn);
  };
}

/** The language the texts are shown in: the chosen one once its texts are in, until then one that is. */
export function shownLang(settings: Record<string, unknown> = readSettings()): Lang {
  const lang = currentLang(settings);
  if (loaded[lang]) return lang;
  return LANGS.find((l) => loaded[l]) ?? lang;
}

// A language chosen elsewhere (another device's settings, another window) loads its texts here.
subscribeStore(() => {
  const lang = currentLang();
  if (!loaded[lang]) void loadTexts(lang);
});

/**
 * A language's text; while that language is still loading, the text of one that is in (so a switch
 * shows the old language for a moment, never keys), and the key when no language holds it.
 */
export function lookupText(key: string, lang: Lang, game: GameId = currentGameId()): string {
  const table = isLang(lang) ? (loaded[lang] ?? loaded.ja ?? loaded.en ?? loaded.ko) : undefined;
  if (!table) return key;
  const text = (game !== "tekken8" && Object.hasOwn(table.sf6, key) ? table.sf6[key] : undefined)
    ?? (Object.hasOwn(table.texts, key) ? table.texts[key] : undefined);
  return text ?? key;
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
// The texts switch once the language's texts are in (see `shownLang`); the setting is written at once.
export function setLang(lang: Lang): void {
  void loadTexts(lang);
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
