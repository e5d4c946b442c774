// How the page names moves and cards in its lines and toasts.

import { moveDisplayName } from "../framedata/framedata";
import { displayCardLabel } from "../sheets/labels";
import type { Lang } from "../texts/texts";

/** The name a line keeps for a move: its display name, else the id's command part. */
export function moveLineText(moveId: string, lang: Lang): string {
  return moveDisplayName(moveId, lang) ?? moveId.slice(moveId.indexOf("-") + 1);
}

/** A card's label as toasts and lists name it; an untitled card gets the given fallback. */
export function cardLabelOf(label: string | undefined, lang: Lang, t: (key: string) => string): string {
  const text = String(label ?? "").trim();
  return text ? displayCardLabel(text, lang) || text : t("card.untitledInToast");
}

/** The startup a move line shows: the first comma-separated part, "i" removed, then "F". */
export function startupText(su: string | undefined): string {
  const first = String(su ?? "").split(",")[0].replace(/i/g, "").trim();
  return first ? `${first}F` : "";
}
