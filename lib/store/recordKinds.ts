// Defining a record kind: `defineRecordKind` enters it in the registry (recordRegistry.ts) and answers
// its handle; `defineListKind` does so for a list of dated records with ids (drills, combos, clips,
// focus items) and answers the typed reads and writes its feature uses, with the list merge rule.

import { mergeDatedList } from "./mergeRules";
import {
  addTombstone,
  isPlainObject,
  nowStamp,
  readList,
  readTombstones,
  writeGuardActive,
  writeJson,
  type Tombstone,
} from "./localStore";
import { recordKinds, registerRecordKind, type RecordKindSpec } from "./recordRegistry";

export interface RecordKind<T> {
  readonly name: string;
  readonly key: string;
  /** The value as the backup document holds it. */
  read(): T;
}

export function defineRecordKind<T>(spec: RecordKindSpec<T>): RecordKind<T> {
  registerRecordKind(spec);
  return { name: spec.name, key: spec.key, read: spec.read };
}

export interface ListRecord {
  id: string;
  order?: number;
  createdAt?: string;
  updatedAt?: string;
  charId?: string;
}

/** A list kind's handle; its `read` answers the stored records (entries that are no records left out). */
export interface ListKind<T extends ListRecord> extends RecordKind<T[]> {
  readonly tombstoneKey: string;
  list(): T[];
  /** Writes a record stamped now; one without `order` goes after the others of its group. */
  save(record: T): void;
  remove(id: string): void;
  tombstones(): Tombstone[];
}

export interface ListKindSpec<T extends ListRecord> {
  name: string;
  key: string;
  tombstoneKey: string;
  snapshotField: string;
  tombstoneField: string;
  signature: string;
  tombstoneSignature: string;
  /** Records of one group share one order sequence. */
  group: (r: T) => string;
  repair?: RecordKindSpec<T[]>["repair"];
  accountData: boolean;
}

// The list as stored, less entries that are no records: the stored JSON is what `save` wrote.
const storedRecords = <T extends ListRecord>(key: string): T[] =>
  readList<T>(key).filter((r) => isPlainObject(r) && typeof r.id === "string");

function listApi<T extends ListRecord>(key: string, tombKey: string, group: (r: T) => string) {
  const list = () => storedRecords<T>(key);
  return {
    list,
    save(record: T): void {
      if (writeGuardActive()) return;
      let order = record.order;
      if (typeof order !== "number") {
        const g = group(record);
        const orders = list()
          .filter((r) => r.id !== record.id && group(r) === g && typeof r.order === "number")
          .map((r) => r.order as number);
        order = orders.length ? Math.max(...orders) + 1 : 0;
      }
      const next = list().slice();
      const saved = { ...record, order, updatedAt: nowStamp() };
      const i = next.findIndex((r) => r.id === record.id);
      if (i >= 0) next[i] = saved;
      else next.push(saved);
      writeJson(key, next);
    },
    remove(id: string): void {
      if (writeGuardActive()) return;
      writeJson(
        key,
        list().filter((r) => r.id !== id),
      );
      addTombstone(tombKey, id);
    },
    tombstones: (): Tombstone[] => readTombstones(tombKey),
  };
}

export function defineListKind<T extends ListRecord>(spec: ListKindSpec<T>): ListKind<T> {
  const api = listApi<T>(spec.key, spec.tombstoneKey, spec.group);
  registerRecordKind<T[]>({
    name: spec.name,
    key: spec.key,
    shape: "list",
    snapshotField: spec.snapshotField,
    signature: spec.signature,
    tombstones: [{ key: spec.tombstoneKey, snapshotField: spec.tombstoneField, signature: spec.tombstoneSignature }],
    read: () => readList<T>(spec.key),
    merge: (m) => [[spec.key, mergeDatedList(readList(spec.key), m.doc[spec.snapshotField], m.graves(spec.tombstoneKey))]],
    repair: spec.repair,
    userContent: (v) => Array.isArray(v) && v.length > 0,
    accountData: spec.accountData,
  });
  return { name: spec.name, key: spec.key, tombstoneKey: spec.tombstoneKey, read: api.list, ...api };
}

/** A stored list record as JSON: the fields its kind knows and whatever older builds wrote beside them. */
export type StoredListRecord = ListRecord & { [field: string]: unknown };

/**
 * A list kind read as stored JSON, by its name: for a module that reads the records of a feature above
 * it (the community upload reads every list, older fields included) without importing that feature.
 */
export function listKindByName(name: string): Pick<ListKind<StoredListRecord>, "list" | "tombstones"> {
  const spec = recordKinds().find((k) => k.name === name);
  if (!spec || spec.shape !== "list" || !spec.tombstones?.length) throw new Error(`no list kind "${name}"`);
  const tombKey = spec.tombstones[0].key;
  return { list: () => storedRecords<StoredListRecord>(spec.key), tombstones: () => readTombstones(tombKey) };
}
