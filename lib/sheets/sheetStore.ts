// The sheet store the pages use: reads, stamped saves, deletion, creation, and the commit of an
// operation's outcome (its deletion marks first, then the save).

import { flushPendingEdits, writeGuardActive } from "../store/localStore";
import {
  addCardSummaryTombstone,
  addCardTombstones,
  addLineTombstones,
  addSummaryItemTombstones,
  removeCardSummaryTombstone,
  saveSheetSync,
  sharedSheetList,
  sheetStore as stored,
  type Sheet,
} from "../store/sheets";
import type { DeletionMarks, Outcome } from "./operations";

export { createSheet, topUpSheet, topUpStoredSheet } from "./seeding";

export const getSheets = (): Promise<Sheet[]> => stored.getSheets();
export const getSheet = (id: string): Promise<Sheet | null> => stored.getSheet(id);
export const saveSheet = (sheet: Sheet, opts: { stamp?: boolean } = {}): Promise<Sheet> => stored.saveSheet(sheet, opts);

/** Removes a sheet and marks it deleted; refused in view-only mode. */
export async function deleteSheet(id: string): Promise<boolean> {
  if (writeGuardActive()) return false;
  await stored.deleteSheet(id);
  return true;
}

export function recordMarks(sheetId: string, marks: DeletionMarks | undefined): void {
  if (!marks) return;
  if (marks.cards?.length) addCardTombstones(marks.cards);
  if (marks.lines?.length) addLineTombstones(marks.lines);
  if (marks.summaryItems?.length) addSummaryItemTombstones(marks.summaryItems);
  for (const l of marks.cardSummariesAdd ?? []) addCardSummaryTombstone(sheetId, l);
  for (const l of marks.cardSummariesRemove ?? []) removeCardSummaryTombstone(sheetId, l);
}

export interface SaveTarget {
  (sheet: Sheet, userEdit?: boolean, stamp?: boolean): Sheet | null;
}

/** Saves a sheet the way the pair does: a user edit is dropped in view-only mode and marks the sheet touched. */
export function saveEdit(sheet: Sheet, userEdit = true, stamp = true): Sheet | null {
  if (userEdit && writeGuardActive()) return null;
  const next = userEdit && !sheet.touched ? { ...sheet, touched: true } : sheet;
  return saveSheetSync(next, { stamp });
}

/** Commits an operation's outcome through `save`; answers the operation's result. */
export function commit<R>(outcome: Outcome<R>, save: SaveTarget = saveEdit): R {
  if (outcome.sheet) {
    if (writeGuardActive()) return outcome.result;
    recordMarks(outcome.sheet.id, outcome.marks);
    save(outcome.sheet);
  }
  return outcome.result;
}

/**
 * Runs an operation against the stored copy of a sheet after pending text edits are written,
 * so an item added right after typing does not overwrite that typing.
 */
export function onStoredSheet<R>(sheetId: string, op: (sheet: Sheet) => Outcome<R>, save: SaveTarget = saveEdit): R | null {
  flushPendingEdits();
  // the operations build new objects: the shared, frozen copy is what they read
  const sheet = sharedSheetList().sheets.find((s) => s.id === sheetId);
  return sheet ? commit(op(sheet), save) : null;
}
