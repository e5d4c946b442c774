// The practice records and their kinds: drills (a dated list) and the daily check-offs of a drill,
// keyed by drill and date, with deletion marks of their own.
import type { MoveRef } from "../framedata/types";
import { K } from "../store/keys";
import { isPlainObject, nowStamp, pruneTombstones, readList, writeGuardActive, writeJson, type CheckTombstone } from "../store/localStore";
import { checkTombs, mergeChecks } from "../store/mergeRules";
import { defineListKind, defineRecordKind, type RecordKind } from "../store/recordKinds";

export interface Drill {
  id: string;
  gameId: string;
  name: string;
  memo?: string;
  charId?: string;
  yourCharId?: string;
  label?: string;
  refs?: MoveRef[];
  srcId?: string;
  comboId?: string;
  comboCopy?: boolean;
  archivedAt?: string;
  order?: number;
  createdAt: string;
  updatedAt?: string;
}

export const drillRecords = defineListKind<Drill>({
  name: "practiceItems",
  key: K.practice,
  tombstoneKey: K.practiceDeleted,
  snapshotField: "practiceItems",
  tombstoneField: "deletedPracticeItems",
  signature: "p",
  tombstoneSignature: "pd",
  group: () => "",
  repair: { characterFields: ["charId", "yourCharId"], stamp: true },
  accountData: true,
});

// ---------------------------------------------------------------- daily check-offs


export interface CheckOff {
  itemId: string;
  date: string;
  memo?: string;
  updatedAt?: string;
  [field: string]: unknown;
}

export function listChecks(): CheckOff[] {
  return readList<CheckOff>(K.practiceChecks).filter((c) => isPlainObject(c) && typeof c.itemId === "string");
}

export function checkTombstones(): CheckTombstone[] {
  return pruneTombstones(readList<CheckTombstone>(K.practiceChecksDeleted)).filter(
    (t) => typeof t.itemId === "string" && typeof t.date === "string",
  );
}

const sameCheck = (a: { itemId: string; date: string }, itemId: string, date: string) =>
  a.itemId === itemId && a.date === date;

export function setCheck(itemId: string, date: string, memo?: string): void {
  if (writeGuardActive()) return;
  const rec: CheckOff = { itemId, date, updatedAt: nowStamp() };
  if (memo !== undefined) rec.memo = memo;
  const list = listChecks();
  const i = list.findIndex((c) => sameCheck(c, itemId, date));
  const next = list.slice();
  if (i >= 0) next[i] = rec;
  else next.push(rec);
  writeJson(K.practiceChecks, next);
  const graves = checkTombstones();
  const kept = graves.filter((t) => !sameCheck(t, itemId, date));
  if (kept.length !== graves.length) writeJson(K.practiceChecksDeleted, kept);
}

export function clearCheck(itemId: string, date: string): void {
  if (writeGuardActive()) return;
  writeJson(
    K.practiceChecks,
    listChecks().filter((c) => !sameCheck(c, itemId, date)),
  );
  // A second clearing dates the tombstone from now: a check-off that beat the older one must not come back.
  const at = nowStamp();
  const graves = checkTombstones();
  const i = graves.findIndex((t) => sameCheck(t, itemId, date));
  if (i < 0) writeJson(K.practiceChecksDeleted, [...graves, { itemId, date, at }]);
  else if (graves[i].at < at) writeJson(K.practiceChecksDeleted, graves.map((t, j) => (j === i ? { itemId, date, at } : t)));
}

const checkKind = defineRecordKind<CheckOff[]>({
  name: "practiceChecks",
  key: K.practiceChecks,
  shape: "list",
  snapshotField: "practiceChecks",
  signature: "pc",
  tombstones: [
    { key: K.practiceChecksDeleted, snapshotField: "deletedPracticeChecks", signature: "pcd", read: () => checkTombs(K.practiceChecksDeleted), ownMerge: true },
  ],
  read: () => readList(K.practiceChecks),
  merge: (m) => {
    const checks = mergeChecks(readList(K.practiceChecks), checkTombs(K.practiceChecksDeleted), m.doc.practiceChecks, m.doc.deletedPracticeChecks);
    return [
      [K.practiceChecks, checks.records],
      [K.practiceChecksDeleted, checks.tombs],
    ];
  },
  userContent: (v) => Array.isArray(v) && v.length > 0,
  accountData: true,
});

/** The check-off kind's handle: its `read` answers the valid check-offs. */
export const checkRecords: RecordKind<CheckOff[]> = { ...checkKind, read: listChecks };
