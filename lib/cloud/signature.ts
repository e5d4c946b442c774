// Signatures of the local document: one short hash tells whether the cloud row still equals what this
// device last synchronised, without comparing whole documents.
import { canonicalJson, isPlainObject, type JsonObject } from "../store/localStore";
import { recordKinds } from "../store/recordRegistry";
import type { BackupSnapshot } from "../store/snapshot";

export const SIG_VERSION = 12;

/**
 * The short keys in the order the compact form has been written in, kept so a signature stays the same;
 * the keys of kinds added later follow, in the order the kinds are defined. A new signed field changes
 * every signature: its kind comes with SIG_VERSION raised.
 */
const SIGNED_ORDER: readonly string[] = [
  "g", "c", "s", "m", "n", "ms", "pl", "ea", "enr", "op", "a", "am", "l", "ld", "p", "pc", "pd", "pcd", "cb", "cbd",
  "cl", "cld", "f", "fd", "nd", "mnd", "sd", "ad", "amd", "pld", "ead", "cd", "lnd", "sid", "csd", "t",
];

interface SignedField {
  short: string;
  field: string;
  signed: (value: unknown) => unknown;
}

const asList = (v: unknown) => (Array.isArray(v) ? v : []);
const asObject = (v: unknown) => (isPlainObject(v) ? v : {});

let signed: SignedField[] | null = null;

/** Every signed field of every record kind, in the compact form's order (the list is fixed once complete). */
function signedFields(): SignedField[] {
  if (signed) return signed;
  const out: SignedField[] = [];
  for (const kind of recordKinds()) {
    const sig = kind.signature;
    if (sig && kind.snapshotField) {
      const whole = kind.shape === "list" ? asList : asObject;
      out.push(typeof sig === "string" ? { short: sig, field: kind.snapshotField, signed: whole } : { short: sig.short, field: kind.snapshotField, signed: sig.signed });
    }
    for (const t of kind.tombstones ?? []) if (t.signature && t.snapshotField) out.push({ short: t.signature, field: t.snapshotField, signed: asList });
  }
  const rank = (f: SignedField) => {
    const i = SIGNED_ORDER.indexOf(f.short);
    return i < 0 ? SIGNED_ORDER.length : i;
  };
  signed = out.map((f, i) => [f, i] as const).sort(([a, i], [b, j]) => rank(a) - rank(b) || i - j).map(([f]) => f);
  return signed;
}

export type SyncDocument = Partial<BackupSnapshot> | JsonObject | null | undefined;

export function compactSnapshot(doc: SyncDocument): JsonObject {
  const d = (isPlainObject(doc) ? doc : {}) as JsonObject;
  const out: JsonObject = {};
  for (const f of signedFields()) out[f.short] = f.signed(d[f.field]);
  return out;
}

/** cyrb53, seed 0, written in base 36. */
export function cyrb53(text: string, seed = 0): string {
  let h1 = 0xdeadbeef ^ seed;
  let h2 = 0x41c6ce57 ^ seed;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 0x9e3779b1);
    h2 = Math.imul(h2 ^ c, 0x5f356495);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 0x85ebca6b) ^ Math.imul(h2 ^ (h2 >>> 13), 0xc2b2ae35);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 0x85ebca6b) ^ Math.imul(h1 ^ (h1 >>> 13), 0xc2b2ae35);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(36);
}

export function syncSignature(doc: SyncDocument): string {
  return cyrb53(JSON.stringify(compactSnapshot(doc)));
}

/** Same data regardless of key order. */
export function canonicalSignature(doc: SyncDocument): string {
  return cyrb53(canonicalJson(compactSnapshot(doc)));
}

const nonEmptyList = (v: unknown) => Array.isArray(v) && v.length > 0;
const nonEmptyObject = (v: unknown) => isPlainObject(v) && Object.keys(v).length > 0;

/** Anything the user wrote or recorded: the fields whose kinds say they hold the user's own content. */
export function hasUserContent(doc: SyncDocument): boolean {
  if (!isPlainObject(doc)) return false;
  const d = doc as JsonObject;
  return recordKinds().some((k) => !!k.userContent && !!k.snapshotField && k.userContent(d[k.snapshotField]));
}

/** Attendance marks, attendance tombstones or notice reads. */
export function hasEventMarks(doc: SyncDocument): boolean {
  if (!isPlainObject(doc)) return false;
  const d = doc as JsonObject;
  return nonEmptyObject(d.eventAttend) || nonEmptyList(d.deletedEventAttend) || nonEmptyObject(d.eventNoticeRead);
}
