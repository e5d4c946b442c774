// The short character overviews shown under a sheet's title: one strength, then one weakness.
import overviews from "./overviews.json";
import type { Lang } from "../../texts/texts";

export const OVERVIEWS: Readonly<Record<string, Readonly<Record<Lang, string>>>> = overviews;

/** The overview key of a character: its English name lower-cased, runs of white space as "-". */
export const overviewKey = (englishName: string): string => englishName.trim().toLowerCase().replace(/\s+/gu, "-");

/** The overview in the language, or null for a character without one. */
export function overviewOf(englishName: string | null | undefined, lang: Lang): string | null {
  if (!englishName) return null;
  const key = overviewKey(englishName);
  return Object.hasOwn(OVERVIEWS, key) ? OVERVIEWS[key][lang] ?? null : null;
}

/** Japanese breaks after each "。" (kept), Korean after ".", "!" or "?" before white space, English stays whole. */
export function overviewSentences(text: string, lang: Lang): string[] {
  if (lang === "ja") return text.split(/(?<=。)/u).map((s) => s.trim()).filter(Boolean);
  if (lang === "ko") return text.split(/(?<=[.!?])\s+/u).map((s) => s.trim()).filter(Boolean);
  return [text];
}
