// My Focus items and the page state around them: the stored list, the session's scan request and
// the fold of older per-character items.

import { currentGameId } from "../../game/gameBuild";
import { localGame } from "../../characters/localCharacters";
import { sf6MyChar } from "../../matchlog/sf6Side";
import { deleteFocusItem, focusRecords, saveFocusItem } from "./focusRecords";
import { makeId, nowStamp, patchSettings, readSettings } from "../../store/localStore";
import { listCharacters } from "../../store/sheets";
import { autoOpenDue, isBlank, planAdd, sf6CharacterFor, type FocusItem } from "./focusRules";

export const AUTO_OPEN_KEY = "toravel.focusAutoOpen";
export const LEGACY_OPEN_KEY = "toravel.focus.legacyOpen";

export const focusItems = (): FocusItem[] => focusRecords.list();

/** Adds an empty common item (after `afterId` when given), deleting the column's empty items first. */
export function addCommonItem(open: readonly FocusItem[], afterId?: string): string {
  const plan = planAdd(open, afterId);
  for (const id of plan.remove) deleteFocusItem(id);
  const by = new Map(open.map((i) => [i.id, i]));
  for (const r of plan.renumber) {
    const item = by.get(r.id);
    if (item) saveFocusItem({ ...item, order: r.order });
  }
  const now = nowStamp();
  const item: FocusItem = { id: makeId("focus"), gameId: currentGameId(), text: "", createdAt: now };
  if (plan.order !== undefined) item.order = plan.order;
  saveFocusItem(item);
  return item.id;
}

/** Deletes every item with blank text, archived ones too. */
export function deleteBlankItems(): void {
  for (const item of focusItems()) if (isBlank(item)) deleteFocusItem(item.id);
}

function session(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function rememberAutoOpen(now: number): void {
  try {
    session()?.setItem(AUTO_OPEN_KEY, String(now));
  } catch {
    // a full or missing session storage only loses the late honour
  }
}

/** Takes the stored scan request when it is still valid; it is consumed either way. */
export function takeAutoOpen(now: number): boolean {
  const s = session();
  let stored: string | null = null;
  try {
    stored = s?.getItem(AUTO_OPEN_KEY) ?? null;
    if (stored !== null) s?.removeItem(AUTO_OPEN_KEY);
  } catch {
    return false;
  }
  return autoOpenDue(stored, now);
}

export function legacyFoldOpen(): boolean {
  try {
    return globalThis.localStorage?.getItem(LEGACY_OPEN_KEY) === "1";
  } catch {
    return false;
  }
}

export function setLegacyFoldOpen(open: boolean): void {
  try {
    if (open) globalThis.localStorage?.setItem(LEGACY_OPEN_KEY, "1");
    else globalThis.localStorage?.removeItem(LEGACY_OPEN_KEY);
  } catch {
    // the fold state is a convenience
  }
}

/**
 * Street Fighter 6: My Focus follows the character the scan reported as the user's. Only a name
 * that differs from the one last taken over moves the focus character, so a later pick by hand
 * stands until the scan reports someone else.
 */
export function followScannedOwnCharacter(): boolean {
  if (currentGameId() !== "sf6") return false;
  const en = sf6MyChar()?.en ?? "";
  if (!en || en === String(readSettings().focusSf6MyCharEn ?? "")) return false;
  const game = localGame().id;
  const char = sf6CharacterFor(en, listCharacters().filter((c) => c.gameId === game));
  if (!char) return false;
  patchSettings({ focusCharId: char.id, focusSf6MyCharEn: en });
  return true;
}
