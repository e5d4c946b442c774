// Diagnostic reports of the scan handler: the size cut, the meta lines, the per-kind counters and
// caps, and the capture sent-marks. Nothing is sent while no feedback endpoint is configured.
export type ScanReportType = "scan-miss" | "scan-correct" | "scan-sideswap" | "scan-answer";

export const REPORT_LIMIT = 4300;
export const REPORT_CAP = 10;

export const REPORT_TITLES: Readonly<Record<ScanReportType | "capture-fallback" | "capture-dead", string>> = {
  "scan-miss": "マッチスキャン読み取りミスの解析データ（自動送信）",
  "scan-correct": "マッチスキャン誤読の訂正データ（自動送信）",
  "scan-sideswap": "マッチスキャン左右取り違え候補のデータ（自動送信）",
  "scan-answer": "マッチスキャン読み取りミスの正解データ（自動送信）",
  "capture-fallback": "ウィンドウ撮影が通らずモニタ撮影で動いている端末の通知（自動送信）",
  "capture-dead": "撮影が通らずマッチスキャンが止まっている端末の通知（自動送信）",
};

const COUNT_KEYS: Readonly<Record<ScanReportType, string>> = {
  "scan-miss": "toravel.scanMissCount",
  "scan-correct": "toravel.scanCorrectCount",
  "scan-sideswap": "toravel.scanSideswapCount",
  "scan-answer": "toravel.scanAnswerCount",
};
const FIRE_KEY = "toravel.scanFireCount";
const LOW_FIRE_KEY = "toravel.scanLowFireCount";
const TWIN_KEY = "toravel.scanTwinCounts";
const SENT_PREFIX = "toravel.captureFallbackSent.";

/**
 * The report within 4,300 characters: strips' `z0` dropped from the last one first, then strips from
 * the end. A text that is not JSON is cut; a JSON report without strips is sent whole.
 */
export function cutReport(text: string, limit = REPORT_LIMIT): string {
  if (text.length <= limit) return text;
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return text.slice(0, limit);
  }
  const strips = (doc as { data?: { strips?: unknown } })?.data?.strips;
  // Without strips there is nothing to give up: the document goes whole (a cut would break its JSON).
  if (!Array.isArray(strips)) return JSON.stringify(doc);
  let out = JSON.stringify(doc);
  for (let i = strips.length - 1; i >= 0 && out.length > limit; i--) {
    const s = strips[i];
    if (s && typeof s === "object") {
      (s as Record<string, unknown>).z0 = null;
      out = JSON.stringify(doc);
    }
  }
  while (out.length > limit && strips.length > 0) {
    strips.pop();
    out = JSON.stringify(doc);
  }
  return out;
}

export interface ReportEnv {
  storage(): Storage | null;
  installationId(): string;
  versionLabel(): string;
  userAgent(): string;
  /** Posts a report; resolves true when the service confirmed it. Null while no endpoint is configured. */
  send: ((message: string, meta: string) => Promise<boolean>) | null;
}

function getInt(env: ReportEnv, key: string): number {
  try {
    const n = parseInt(env.storage()?.getItem(key) ?? "", 10);
    return Number.isFinite(n) && n > 0 ? n : 0;
  } catch {
    return 0;
  }
}

function setItem(env: ReportEnv, key: string, value: string): void {
  try {
    env.storage()?.setItem(key, value);
  } catch {
    // counters are best effort
  }
}

export function reportCount(env: ReportEnv, type: ScanReportType): number {
  return getInt(env, COUNT_KEYS[type]);
}

export function countFire(env: ReportEnv, low: boolean, twin: readonly string[]): void {
  const key = low ? LOW_FIRE_KEY : FIRE_KEY;
  setItem(env, key, String(getInt(env, key) + 1));
  if (twin.length === 0) return;
  const counts = twinCounts(env);
  for (const name of twin) counts[name] = (counts[name] ?? 0) + 1;
  setItem(env, TWIN_KEY, JSON.stringify(counts));
}

function twinCounts(env: ReportEnv): Record<string, number> {
  try {
    const v = JSON.parse(env.storage()?.getItem(TWIN_KEY) ?? "{}");
    const out: Record<string, number> = {};
    if (v && typeof v === "object" && !Array.isArray(v)) for (const [k, n] of Object.entries(v)) if (typeof n === "number" && n > 0) out[k] = n;
    return out;
  } catch {
    return {};
  }
}

export function reportMeta(env: ReportEnv, type: ScanReportType): string {
  let meta = `type: ${type}\nuserId: ${env.installationId()}\nver: ${env.versionLabel()}\nn: ${reportCount(env, type) + 1}`;
  meta += `\nfires: ${getInt(env, FIRE_KEY)}/${getInt(env, LOW_FIRE_KEY)} low`;
  const twins = Object.entries(twinCounts(env)).sort((a, b) => b[1] - a[1]);
  if (twins.length) meta += "\ntwin: " + twins.map(([n, c]) => `${n}=${c}`).join(" ");
  return meta + `\nua: ${env.userAgent()}`;
}

/**
 * Sends one scan report unless this kind reached its cap (miss reports have none: the scan loop
 * sends at most one each 600 s); counts it when the service confirms.
 */
export async function sendScanReport(env: ReportEnv, type: ScanReportType, report: string): Promise<boolean> {
  if (!env.send || (type !== "scan-miss" && reportCount(env, type) >= REPORT_CAP)) return false;
  const message = `${REPORT_TITLES[type]}\n${cutReport(report)}`;
  try {
    const ok = await env.send(message, reportMeta(env, type));
    if (ok) setItem(env, COUNT_KEYS[type], String(reportCount(env, type) + 1));
    return ok;
  } catch {
    return false;
  }
}

export function captureSent(env: ReportEnv, reason: string): boolean {
  try {
    return env.storage()?.getItem(SENT_PREFIX + reason) === "1";
  } catch {
    return true; // a storage error counts as already sent
  }
}

export async function sendCaptureReport(env: ReportEnv, kind: "capture-fallback" | "capture-dead", reason: string, payload: string): Promise<boolean> {
  if (!env.send || captureSent(env, reason)) return false;
  const meta = `type: ${kind}\nuserId: ${env.installationId()}\nver: ${env.versionLabel()}\nua: ${env.userAgent()}`;
  try {
    const ok = await env.send(`${REPORT_TITLES[kind]}\n${payload}`, meta);
    if (ok) setItem(env, SENT_PREFIX + reason, "1");
    return ok;
  } catch {
    return false;
  }
}
