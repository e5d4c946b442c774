// Which account this device's data belongs to, and the bookkeeping of a change of account.
import { K } from "../store/keys";
import { isPlainObject, nowMs } from "../store/localStore";
import { localGet, localRemove, localSet, parseJson } from "../store/storageKeys";
import { LOCK_CHANGE_EVENT } from "../bridge/windowEvents";

export const TRANSFER_MAX_AGE_MS = 1_800_000;

export interface DataOwner {
  u: string;
  anon: boolean;
}

export function readOwner(): DataOwner | null {
  const raw = localGet(K.contribOwner);
  if (raw === null) return null;
  const v = parseJson(raw);
  if (isPlainObject(v) && typeof v.u === "string" && v.u !== "") return { u: v.u, anon: v.anon === true };
  // The older form is the bare user id.
  if (typeof v === "string" && v !== "") return { u: v, anon: false };
  if (v === null && raw.trim() !== "" && !raw.trim().startsWith("{")) return { u: raw.trim(), anon: false };
  return null;
}

export function writeOwner(owner: DataOwner): void {
  localSet(K.contribOwner, JSON.stringify(owner));
}

export interface AccountTransfer {
  fromUid: string;
  startedAt: number;
}

/** The pending transfer, or null; a malformed or stale record is removed. */
export function readTransfer(): AccountTransfer | null {
  const raw = localGet(K.accountTransfer);
  if (raw === null) return null;
  const v = parseJson(raw);
  if (
    isPlainObject(v) &&
    typeof v.fromUid === "string" &&
    v.fromUid !== "" &&
    typeof v.startedAt === "number" &&
    Number.isFinite(v.startedAt) &&
    nowMs() - v.startedAt <= TRANSFER_MAX_AGE_MS
  ) {
    return { fromUid: v.fromUid, startedAt: v.startedAt };
  }
  localRemove(K.accountTransfer);
  return null;
}

export function startTransfer(fromUid: string): void {
  localSet(K.accountTransfer, JSON.stringify({ fromUid, startedAt: nowMs() }));
}

export function clearTransfer(): void {
  localRemove(K.accountTransfer);
}

export function explicitLogout(): boolean {
  return localGet(K.explicitLogout) === "1";
}

export function setExplicitLogout(on: boolean): void {
  const was = explicitLogout();
  if (on) localSet(K.explicitLogout, "1");
  else localRemove(K.explicitLogout);
  if (was !== on && typeof window !== "undefined") window.dispatchEvent(new Event(LOCK_CHANGE_EVENT));
}

export function preLoginStash(): string | null {
  const v = localGet(K.preLoginStash);
  return v && v !== "" ? v : null;
}
