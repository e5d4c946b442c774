// A character's progress on its sheet, as the characters page counts it.

import { currentGameId, type GameId } from "../game/gameBuild";
import { cardHasSummary } from "../sheets/operations";
import { countedPlanLabels, WATCH_LABEL } from "../sheets/catalogue";
import type { Card, Sheet } from "../store/sheets";

export interface CharacterProgress {
  filled: number;
  total: number;
  qc: boolean;
  note: boolean;
  used: boolean;
  started: boolean;
  complete: boolean;
}

const WATCH_RE = /^(?:気になる技|Move to watch)\s*\d*$/;

/** A card counts as filled when it has key-point text or a line with a move or text. */
export function cardFilled(card: Card): boolean {
  if (cardHasSummary(card)) return true;
  return (card.lines ?? []).some((l) => l.moveRef != null || (typeof l.text === "string" && l.text.trim() !== ""));
}

export function progressOf(sheet: Sheet | null | undefined, nameEn: string, used: boolean, game: GameId = currentGameId()): CharacterProgress {
  const labels = countedPlanLabels(nameEn, game);
  const filledLabels = new Set<string>();
  for (const c of sheet?.cards ?? []) {
    if (!cardFilled(c)) continue;
    const l = String(c.label ?? "").trim();
    filledLabels.add(WATCH_RE.test(l) ? WATCH_LABEL : l);
  }
  const filled = labels.filter((l) => filledLabels.has(l)).length;
  const qc = (sheet?.cards ?? []).some((c) => (c.lines ?? []).some((l) => !!l.pinned));
  const note = (sheet?.notes ?? []).some((n) => typeof n?.text === "string" && n.text.trim() !== "");
  const total = labels.length;
  return { filled, total, qc, note, used, started: filled > 0 || qc || note, complete: filled === total && qc && note && used };
}
