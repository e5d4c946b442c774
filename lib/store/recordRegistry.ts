// The registry of record kinds: every kind of record the store keeps says once, where its feature
// defines it, under which keys it lives, which fields of the backup document and of the cloud
// signature hold it, how an incoming copy merges into it, which of its fields name a character, and
// whether it belongs to the signed-in account. The backup export, the merge, the signature, the
// character-id repair and the account wipe loop over this list.
//
// Completeness: a feature's kinds are defined when its module loads, and a route's code may never load
// a feature. The composition module that imports every kind (`app/recordKinds.ts`) marks the list
// complete; exporting, merging, remapping or wiping before that throws instead of silently leaving a
// kind's data out, and a kind defined after it throws too (it is missing from the composition module).

import { addAccountDataKeys } from "./keys";

export type Direction = "incoming" | "local";

/** Deletion time per id. */
export type Graves = Map<string, string>;

type Json = Record<string, unknown>;

/** What a kind's merge is handed: the incoming document and the merged tombstone lists. */
export interface MergeInput {
  dir: Direction;
  doc: Json;
  /** The merged deletion marks of a tombstone list merged by id (a `TombstoneList` without `ownMerge`). */
  graves(tombstoneKey: string): Graves;
}

/** A list of deletion marks a kind keeps. */
export interface TombstoneList {
  key: string;
  /** Its field in the backup document; none when the deletions do not travel. */
  snapshotField?: string;
  /** Its short key in the cloud signature. */
  signature?: string;
  /** Left out of the document while empty (fields older documents did not have). */
  omitWhenEmpty?: boolean;
  /** Its list as the document holds it; by default the stored `{id, at}` marks not yet expired. */
  read?: () => unknown[];
  /** The kind's own merge writes it (marks not keyed by id, or merged together with the records). */
  ownMerge?: boolean;
  /** Defaults to the kind's `accountData`. */
  accountData?: boolean;
}

export interface RecordKindSpec<T> {
  /** Unique among kinds. */
  name: string;
  key: string;
  /** "list": a JSON array of records; "object": a JSON object of records by key. */
  shape: "list" | "object";
  /** Its field in the backup document; none when it does not travel in backups. */
  snapshotField?: string;
  /** Its short key in the cloud signature, and what of the value is signed (all of it by default). */
  signature?: string | { short: string; signed: (value: unknown) => unknown };
  tombstones?: readonly TombstoneList[];
  /** The value as the backup document holds it. */
  read: () => T;
  /** The writes that fold the incoming document's copy into the store, computed before any is written. */
  merge?: (m: MergeInput) => Array<[string, unknown]>;
  /** Merged only when the incoming document has the field (documents from before it leave it alone). */
  mergeOnlyWhenSent?: boolean;
  /** Record fields holding a character id, rewritten when characters are merged; `stamp`: the rewrite counts as an edit. */
  repair?: { characterFields: readonly string[]; stamp: boolean };
  /** Whether a hint of the user's own content lives here (the first sign-in asks before replacing it). */
  userContent?: (value: unknown) => boolean;
  /** Part of the signed-in account's data: removed when the account is cleared. */
  accountData: boolean;
}

const kinds: Array<RecordKindSpec<unknown>> = [];
let complete = false;

export function registerRecordKind<T>(spec: RecordKindSpec<T>): void {
  if (complete) {
    throw new Error(`record kind "${spec.name}" was defined after the list was complete: import it in app/recordKinds.ts`);
  }
  const taken = new Set(kinds.flatMap((k) => [k.key, ...(k.tombstones ?? []).map((t) => t.key)]));
  for (const key of [spec.key, ...(spec.tombstones ?? []).map((t) => t.key)]) {
    if (taken.has(key)) throw new Error(`record kind "${spec.name}": key ${key} belongs to another kind`);
  }
  if (kinds.some((k) => k.name === spec.name)) throw new Error(`record kind "${spec.name}" is defined twice`);
  kinds.push(spec);
  const own: string[] = spec.accountData ? [spec.key] : [];
  for (const t of spec.tombstones ?? []) if (t.accountData ?? spec.accountData) own.push(t.key);
  addAccountDataKeys(own);
}

/** Marks the list complete: every kind the program has is defined (the composition module calls it). */
export function completeRecordKinds(): void {
  complete = true;
}

/** Every record kind, in the order they were defined; throws while the list is not complete. */
export function recordKinds(): ReadonlyArray<RecordKindSpec<unknown>> {
  if (!complete) {
    throw new Error("record kinds are not all defined yet: app/recordKinds.ts must be imported before the store exports, merges, repairs or wipes");
  }
  return kinds;
}

/** Throws unless every kind is defined (see `recordKinds`). */
export function requireAllRecordKinds(): void {
  recordKinds();
}
