// How a stored card label is shown, and the tab a card without one belongs to.

import { currentGameId, type GameId } from "../game/gameBuild";
import { translateStoredLabel, type Lang } from "../texts/texts";
import { stanceLabelName } from "./stanceLabelNames";

/**
 * A label in English or Korean: a trailing number is split off, the rest translated through the
 * catalogue, the tag table or the stance names, and the number put back after a space.
 */
export function displayCardLabel(
  label: string,
  lang: Lang,
  stanceName?: (ja: string) => string | undefined,
  game: GameId = currentGameId(),
): string {
  if (lang === "ja") return label;
  const m = /^(.*?)(\d+)$/.exec(label);
  const base = m ? m[1].trimEnd() : label;
  const digits = m ? m[2] : "";
  let shown = translateStoredLabel(base, lang, game);
  // A stance: the glossary's English name where the data has one, else our own name.
  if (shown === base) shown = (lang === "en" ? stanceName?.(base) : undefined) ?? stanceLabelName(base, lang) ?? stanceName?.(base) ?? base;
  if (!digits) return shown;
  return base === "" ? digits : `${shown} ${digits}`;
}

const NEVER_MOVES_TAB = new Set(["ヒートプラン", "強化状態プラン", "投げ・シミー", "固有の仕組み"]);
const FILTER_WORDS = ["上段", "中段", "下段", "投げ", "ヒート", "ホーミング", "パワ", "トルネード", "有利"];

/** Whether a label reads as a move filter (a height, a throw, a tag or an advantage). */
export function readsAsMoveFilter(label: string): boolean {
  return FILTER_WORDS.some((w) => label.includes(w));
}

/** Tab of a card: its own, else moves for default-card and filter-like labels, else plan. */
export function tabOfCard(
  card: { tab?: string; label?: string },
  defaultCardLabels: ReadonlySet<string> | readonly string[] = [],
): "plan" | "moves" {
  if (card.tab === "plan" || card.tab === "moves") return card.tab;
  const l = String(card.label ?? "").trim();
  if (l === "" || NEVER_MOVES_TAB.has(l)) return "plan";
  const defaults = defaultCardLabels instanceof Set ? defaultCardLabels : new Set(defaultCardLabels as readonly string[]);
  return defaults.has(l) || readsAsMoveFilter(l) ? "moves" : "plan";
}
