// Counters of the reports sent from this installation, and the marks that keep each report to its cap.
import { localGet, localSet, parseJson } from "../account/storageKeys";
import { isPlainObject, storeEnvironment } from "../store/localStore";

export const COUNTER_KEYS = {
  feedback: "toravel.feedbackCount",
  appError: "toravel.appErrorCount",
  scanMiss: "toravel.scanMissCount",
  scanCorrect: "toravel.scanCorrectCount",
  scanSideswap: "toravel.scanSideswapCount",
  scanAnswer: "toravel.scanAnswerCount",
} as const;
export type CounterName = keyof typeof COUNTER_KEYS;

/** Uncaught-error reports and the three checked scan-report kinds stop at this many. */
export const REPORT_CAP = 10;
const ERROR_KEYS = "toravel.appErrorKeys";
const FIRE = "toravel.scanFireCount";
const LOW_FIRE = "toravel.scanLowFireCount";
const TWINS = "toravel.scanTwinCounts";
const CAPTURE_MARK = "toravel.captureFallbackSent.";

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

export function recordFire(low: boolean): void {
  bump(low ? LOW_FIRE : FIRE);
}

function twinCounts(): Record<string, number> {
  const v = parseJson(localGet(TWINS));
  const out: Record<string, number> = {};
  if (isPlainObject(v)) for (const [k, n] of Object.entries(v)) if (typeof n === "number" && Number.isFinite(n)) out[k] = n;
  return out;
}

export function recordTwin(name: string): void {
  if (!name) return;
  const t = twinCounts();
  t[name] = (t[name] ?? 0) + 1;
  localSet(TWINS, JSON.stringify(t));
}

export function fireCounts(): { fires: number; low: number } {
  return { fires: readCount(FIRE), low: readCount(LOW_FIRE) };
}

export function twinLine(): string {
  const entries = Object.entries(twinCounts())
    .filter(([, n]) => n > 0)
    .sort((a, b) => b[1] - a[1]);
  return entries.length ? "\ntwin: " + entries.map(([k, n]) => `${k}=${n}`).join(" ") : "";
}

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

/** True when a capture report for the mark was sent, and also when storage cannot be read. */
export function captureMarkSent(mark: string): boolean {
  const raw = readOrFail(CAPTURE_MARK + mark);
  return raw === undefined || raw === "1";
}

export function markCaptureSent(mark: string): void {
  localSet(CAPTURE_MARK + mark, "1");
}
