// The record kinds the store keeps itself: sheets, games and characters, the settings, move notes and
// memos, sidesteps, marks, notice reads, opponents, adopted notes, match records, recent matches and
// play sessions. Their reads and writes are in records.ts, sheets.ts, opponents.ts and the engine; the
// kinds of the features are defined in the features (app/recordKinds.ts lists them all).

import { K } from "./keys";
import { isPlainObject, readList, readObject, readSettings, syncedPart, withoutDeviceLocal, type JsonObject } from "./localStore";
import { mergeMatchLogLists, type StampedRecord } from "./matchLogMerge";
import {
  identityMerge,
  mergeAdopted,
  mergeMarks,
  mergeMoveNotes,
  mergeMoveSteps,
  mergeNoticeReads,
  mergeOpponents,
  mergeSettings,
  mergeSheets,
  obj,
  tombs,
  type SheetGraves,
} from "./mergeRules";
import { attendMarks, normalizeAdoptedMatchupNotes, readPlaySessions } from "./records";
import { defineRecordKind } from "./recordKinds";
import type { Graves, MergeInput } from "./recordRegistry";
import type { Character, Game, Sheet } from "./sheets";

const nonEmptyList = (v: unknown) => Array.isArray(v) && v.length > 0;
const nonEmptyObject = (v: unknown) => isPlainObject(v) && Object.keys(v).length > 0;
const someText = (v: unknown) => typeof v === "string" && v.trim() !== "";

function opponentHasMemo(rec: unknown): boolean {
  if (!isPlainObject(rec)) return false;
  if (someText(rec.memo)) return true;
  if (isPlainObject(rec.charMemos) && Object.values(rec.charMemos).some(someText)) return true;
  if (nonEmptyList(rec.lines)) return true;
  return isPlainObject(rec.charLines) && Object.values(rec.charLines).some(nonEmptyList);
}

/** `list` less the records whose deletion mark is in `graves`: a deleted record stays deleted whichever side still holds a copy. */
const alive = <T extends { id?: unknown }>(graves: Graves, list: T[]) =>
  graves.size ? list.filter((r) => !graves.has(r.id as string)) : list;

// Marks of whole sheets, games and characters: written only when non-empty (documents from before
// them read as having none), and removed with the account after its other keys (keys.ts).
const recordTombstones = (key: string, snapshotField: string) => ({ key, snapshotField, omitWhenEmpty: true, accountData: false });

defineRecordKind<Game[]>({
  name: "games",
  key: K.games,
  shape: "list",
  snapshotField: "games",
  signature: "g",
  tombstones: [recordTombstones(K.gamesDeleted, "deletedGames")],
  read: () => readList(K.games),
  merge: (m) => [[K.games, alive(m.graves(K.gamesDeleted), identityMerge(readList<Game>(K.games), m.doc.games as Game[], m.dir))]],
  accountData: true,
});

export const characterRecords = defineRecordKind<Character[]>({
  name: "characters",
  key: K.characters,
  shape: "list",
  snapshotField: "characters",
  signature: "c",
  tombstones: [recordTombstones(K.charactersDeleted, "deletedCharacters")],
  read: () => readList(K.characters),
  merge: (m) => [
    [K.characters, alive(m.graves(K.charactersDeleted), identityMerge(readList<Character>(K.characters), m.doc.characters as Character[], m.dir))],
  ],
  accountData: true,
});

defineRecordKind<Sheet[]>({
  name: "sheets",
  key: K.sheets,
  shape: "list",
  snapshotField: "sheets",
  signature: "s",
  tombstones: [
    recordTombstones(K.sheetsDeleted, "deletedSheets"),
    { key: K.matchupNotesDeleted, snapshotField: "deletedMatchupNotes", signature: "mnd" },
    { key: K.cardsDeleted, snapshotField: "deletedCards", signature: "cd" },
    { key: K.linesDeleted, snapshotField: "deletedLines", signature: "lnd" },
    { key: K.summaryItemsDeleted, snapshotField: "deletedSummaryItems", signature: "sid" },
    { key: K.cardSummariesDeleted, snapshotField: "deletedCardSummaries", signature: "csd" },
  ],
  read: () => readList(K.sheets),
  merge: (m: MergeInput) => {
    const sg: SheetGraves = {
      cards: m.graves(K.cardsDeleted),
      lines: m.graves(K.linesDeleted),
      items: m.graves(K.summaryItemsDeleted),
      notes: m.graves(K.matchupNotesDeleted),
    };
    return [[K.sheets, alive(m.graves(K.sheetsDeleted), mergeSheets(readList<Sheet>(K.sheets), m.doc.sheets as Sheet[], sg, m.dir))]];
  },
  userContent: nonEmptyList,
  accountData: true,
});

defineRecordKind<JsonObject>({
  name: "settings",
  key: K.settings,
  shape: "object",
  snapshotField: "settings",
  // Device-local and bookkeeping settings (recent opponents, settingsUpdatedAt) never change a signature.
  signature: { short: "t", signed: (v) => syncedPart(isPlainObject(v) ? v : {}) },
  read: () => withoutDeviceLocal(readSettings()),
  merge: (m) => [[K.settings, mergeSettings(readSettings(), obj(m.doc.settings), m.dir)]],
  accountData: false,
});

defineRecordKind<Record<string, string>>({
  name: "moveMemos",
  key: K.moveMemos,
  shape: "object",
  snapshotField: "moveMemos",
  signature: "m",
  read: () => readObject(K.moveMemos),
  merge: (m) => {
    const local = readObject(K.moveMemos);
    const inc = obj(m.doc.moveMemos);
    return [[K.moveMemos, m.dir === "local" ? { ...inc, ...local } : { ...local, ...inc }]];
  },
  userContent: nonEmptyObject,
  accountData: true,
});

defineRecordKind({
  name: "moveNotes",
  key: K.moveNotes,
  shape: "object",
  snapshotField: "moveNotes",
  signature: "n",
  tombstones: [{ key: K.moveNotesDeleted, snapshotField: "deletedMoveNotes", signature: "nd" }],
  read: () => readObject(K.moveNotes),
  merge: (m) => [[K.moveNotes, mergeMoveNotes(readObject(K.moveNotes), obj(m.doc.moveNotes), m.graves(K.moveNotesDeleted), m.dir)]],
  userContent: nonEmptyObject,
  accountData: true,
});

defineRecordKind({
  name: "moveSteps",
  key: K.moveSteps,
  shape: "object",
  snapshotField: "moveSteps",
  signature: "ms",
  tombstones: [{ key: K.moveStepsDeleted, snapshotField: "deletedMoveSteps", signature: "sd" }],
  read: () => readObject(K.moveSteps),
  mergeOnlyWhenSent: true,
  merge: (m) => [[K.moveSteps, mergeMoveSteps(readObject(K.moveSteps), obj(m.doc.moveSteps), m.graves(K.moveStepsDeleted), m.dir)]],
  userContent: nonEmptyObject,
  accountData: true,
});

defineRecordKind<Record<string, string>>({
  name: "played",
  key: K.played,
  shape: "object",
  snapshotField: "played",
  signature: "pl",
  tombstones: [{ key: K.playedDeleted, snapshotField: "deletedPlayed", signature: "pld" }],
  read: () => readObject(K.played),
  mergeOnlyWhenSent: true,
  merge: (m) => [[K.played, mergeMarks(readObject(K.played), obj(m.doc.played), m.graves(K.playedDeleted))]],
  accountData: true,
});

defineRecordKind<Record<string, string>>({
  name: "eventAttend",
  key: K.eventAttend,
  shape: "object",
  snapshotField: "eventAttend",
  signature: "ea",
  tombstones: [{ key: K.eventAttendDeleted, snapshotField: "deletedEventAttend", signature: "ead" }],
  read: attendMarks,
  mergeOnlyWhenSent: true,
  merge: (m) => [[K.eventAttend, mergeMarks(attendMarks(), obj(m.doc.eventAttend), m.graves(K.eventAttendDeleted))]],
  accountData: true,
});

defineRecordKind<Record<string, string>>({
  name: "eventNoticeRead",
  key: K.eventNoticeRead,
  shape: "object",
  snapshotField: "eventNoticeRead",
  signature: "enr",
  read: () => readObject(K.eventNoticeRead),
  mergeOnlyWhenSent: true,
  merge: (m) => [[K.eventNoticeRead, mergeNoticeReads(readObject(K.eventNoticeRead), obj(m.doc.eventNoticeRead))]],
  accountData: true,
});

defineRecordKind({
  name: "opponents",
  key: K.opponents,
  shape: "object",
  snapshotField: "opponents",
  signature: "op",
  read: () => readObject(K.opponents),
  mergeOnlyWhenSent: true,
  merge: (m) => [[K.opponents, mergeOpponents(readObject(K.opponents), obj(m.doc.opponents))]],
  userContent: (v) => isPlainObject(v) && Object.values(v).some(opponentHasMemo),
  accountData: true,
});

defineRecordKind({
  name: "adoptedNotes",
  key: K.adoptedNotes,
  shape: "object",
  snapshotField: "adoptedNotes",
  signature: "a",
  tombstones: [{ key: K.adoptedNotesDeleted, snapshotField: "deletedAdoptedNotes", signature: "ad" }],
  read: () => readObject(K.adoptedNotes),
  merge: (m) => [[K.adoptedNotes, mergeAdopted(readObject(K.adoptedNotes), obj(m.doc.adoptedNotes), m.graves(K.adoptedNotesDeleted), m.dir)]],
  accountData: true,
});

defineRecordKind({
  name: "adoptedMatchupNotes",
  key: K.adoptedMatchupNotes,
  shape: "object",
  snapshotField: "adoptedMatchupNotes",
  signature: "am",
  tombstones: [{ key: K.adoptedMatchupDeleted, snapshotField: "deletedAdoptedMatchupNotes", signature: "amd" }],
  read: () => normalizeAdoptedMatchupNotes(readObject(K.adoptedMatchupNotes)),
  merge: (m) => [
    [
      K.adoptedMatchupNotes,
      mergeAdopted(
        normalizeAdoptedMatchupNotes(readObject(K.adoptedMatchupNotes)),
        normalizeAdoptedMatchupNotes(m.doc.adoptedMatchupNotes),
        m.graves(K.adoptedMatchupDeleted),
        m.dir,
      ),
    ],
  ],
  accountData: true,
});

defineRecordKind({
  name: "matchLogs",
  key: K.matchLogs,
  shape: "list",
  snapshotField: "matchLogs",
  signature: "l",
  tombstones: [{ key: K.matchLogsDeleted, snapshotField: "deletedMatchLogs", signature: "ld", ownMerge: true }],
  read: () => readList(K.matchLogs),
  merge: (m) => {
    const logs = mergeMatchLogLists(readList<StampedRecord>(K.matchLogs), tombs(K.matchLogsDeleted), m.doc);
    return [
      [K.matchLogs, logs.matchLogs],
      [K.matchLogsDeleted, logs.deletedMatchLogs],
    ];
  },
  repair: { characterFields: ["yourCharId", "oppCharId"], stamp: true },
  userContent: nonEmptyList,
  accountData: true,
});

// Kept on this device and with the account, not in backups.
defineRecordKind({
  name: "recentMatches",
  key: K.recentMatches,
  shape: "list",
  read: () => readList(K.recentMatches),
  repair: { characterFields: ["yourCharId", "oppCharId"], stamp: false },
  accountData: true,
});

// Travels beside the backup in the cloud row (cloudSync.ts), not in it.
defineRecordKind({
  name: "playtime",
  key: K.playtime,
  shape: "list",
  read: readPlaySessions,
  accountData: true,
});
