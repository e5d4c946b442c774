// Counters of the feedback and error reports sent from this installation, and the marks that keep
// each error to one report.
import { localGet, localSet, parseJson } from "../store/storageKeys";
import { storeEnvironment } from "../store/localStore";

export const COUNTER_KEYS = {
  feedback: "toravel.feedbackCount",
  appError: "toravel.appErrorCount",
} as const;
export type CounterName = keyof typeof COUNTER_KEYS;

/** Uncaught-error reports stop at this many. */
export const REPORT_CAP = 10;
const ERROR_KEYS = "toravel.appErrorKeys";

function readCount(key: string): number {
  const n = Number.parseInt(localGet(key) ?? "", 10);
  return Number.isFinite(n) && n > 0 ? n : 0;
}

function bump(key: string): number {
  const n = readCount(key) + 1;
  localSet(key, String(n));
  return n;
}

export const counter = (name: CounterName): number => readCount(COUNTER_KEYS[name]);
export const incrementCounter = (name: CounterName): number => bump(COUNTER_KEYS[name]);
export const capReached = (name: CounterName): boolean => counter(name) >= REPORT_CAP;

/** Reads a key where a failing storage must count as "already sent". */
function readOrFail(key: string): string | null | undefined {
  try {
    const st = storeEnvironment().storage;
    return st ? st.getItem(key) : undefined;
  } catch {
    return undefined;
  }
}

/** True when the key was reported already, and also when the check itself fails. */
export function hasErrorKey(key: string): boolean {
  const raw = readOrFail(ERROR_KEYS);
  if (raw === undefined) return true;
  const v = parseJson(raw);
  return Array.isArray(v) && v.includes(key);
}

export function addErrorKey(key: string): void {
  const v = parseJson(localGet(ERROR_KEYS));
  const list = Array.isArray(v) ? v.filter((x) => typeof x === "string") : [];
  list.push(key);
  localSet(ERROR_KEYS, JSON.stringify(list.slice(-30)));
}
