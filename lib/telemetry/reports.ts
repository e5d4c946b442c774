// Automatic diagnostic reports: uncaught errors, scan reports, capture fall-backs and the shared-note cap.
// Each counts only what the endpoint accepted, and none is ever shown to the user.
import { addErrorKey, capReached, counter, fireCounts, hasErrorKey, incrementCounter, captureMarkSent, markCaptureSent, twinLine, type CounterName } from "./scanCounters";
import { feedbackAvailable, metaLines, sendFeedback } from "./feedbackEndpoint";

export function shorten(text: string, limit: number): string {
  const t = text.replace(/\s+/g, " ").trim();
  return t.length > limit ? t.slice(0, limit) + "…" : t;
}

export function locationFromStack(stack: unknown): string | null {
  if (typeof stack !== "string") return null;
  const line = stack.split("\n").slice(1).find((l) => l.trim().startsWith("at ") || l.includes("@"));
  return line ? shorten(line, 160) : null;
}

export interface UncaughtError {
  kind: "error" | "unhandledrejection";
  message: string;
  location: string | null;
}

/** What an "error" event reports, or null when it carries nothing. */
export function fromErrorEvent(ev: { message?: string; error?: unknown; filename?: string; lineno?: number; colno?: number }): UncaughtError | null {
  if (!ev.message && (ev.error === undefined || ev.error === null)) return null;
  const message = ev.message || String(ev.error);
  const location =
    locationFromStack((ev.error as { stack?: unknown } | null)?.stack) ??
    shorten(`${ev.filename ?? ""}:${ev.lineno ?? 0}:${ev.colno ?? 0}`, 160);
  return { kind: "error", message, location };
}

export function fromRejection(reason: unknown): UncaughtError {
  let message: string;
  if (reason instanceof Error) message = reason.message;
  else if (typeof reason === "string") message = reason;
  else {
    try {
      message = JSON.stringify(reason) ?? "";
    } catch {
      message = "";
    }
  }
  return { kind: "unhandledrejection", message, location: reason instanceof Error ? locationFromStack(reason.stack) : null };
}

// Per page load: at most 3 reports, one in flight at a time.
let inFlight = false;
let sentThisLoad = 0;

export async function reportUncaught(err: UncaughtError, path: string): Promise<void> {
  try {
    if (inFlight || sentThisLoad >= 3 || capReached("appError")) return;
    const msg = shorten(err.message, 200);
    if (!msg || /ResizeObserver loop/i.test(msg)) return;
    const key = msg + "|" + (err.location ?? "");
    if (hasErrorKey(key)) return;
    inFlight = true;
    const text = ["未捕捉エラー（自動送信）", "kind: " + err.kind, "where: " + path, "message: " + msg, ...(err.location ? ["at: " + err.location] : [])].join("\n");
    const meta = metaLines({ type: "app-error", n: counter("appError") + 1, msg: msg.slice(0, 120) });
    if (await sendFeedback(text, meta)) {
      incrementCounter("appError");
      addErrorKey(key);
      sentThisLoad++;
    }
  } catch {
    // reporting never raises an error of its own
  } finally {
    inFlight = false;
  }
}

export function resetReportsForTests(): void {
  inFlight = false;
  sentThisLoad = 0;
  noteCapShown = false;
}

// ---------------------------------------------------------------- scan reports

const SCAN_KINDS: Record<string, { counter: CounterName; first: string }> = {
  "scan-miss": { counter: "scanMiss", first: "マッチスキャン読み取りミスの解析データ（自動送信）" },
  "scan-correct": { counter: "scanCorrect", first: "マッチスキャン誤読の訂正データ（自動送信）" },
  "scan-sideswap": { counter: "scanSideswap", first: "マッチスキャン左右取り違え候補のデータ（自動送信）" },
  "scan-answer": { counter: "scanAnswer", first: "マッチスキャン読み取りミスの正解データ（自動送信）" },
};
export const SCAN_REPORT_LIMIT = 4_300;

/** Brings a report under the size limit: the strips' `z0` go first, from the last, then whole strips. */
export function trimScanReport(text: string): string {
  if (text.length <= SCAN_REPORT_LIMIT) return text;
  let report: unknown;
  try {
    report = JSON.parse(text);
  } catch {
    return text.slice(0, SCAN_REPORT_LIMIT);
  }
  const strips = (report as { data?: { strips?: unknown } } | null)?.data?.strips;
  const size = () => JSON.stringify(report).length;
  if (Array.isArray(strips)) {
    for (let i = strips.length - 1; i >= 0 && size() > SCAN_REPORT_LIMIT; i--) {
      if (strips[i] && typeof strips[i] === "object") (strips[i] as { z0?: unknown }).z0 = null;
    }
    while (size() > SCAN_REPORT_LIMIT && strips.length > 0) strips.pop();
  }
  return JSON.stringify(report);
}

export async function sendScanReport(text: string, type = "scan-miss"): Promise<void> {
  try {
    const kind = SCAN_KINDS[type] ?? SCAN_KINDS["scan-miss"];
    const typeName = SCAN_KINDS[type] ? type : "scan-miss";
    const body = trimScanReport(text).trim();
    const { fires, low } = fireCounts();
    const meta = metaLines({ type: typeName, n: counter(kind.counter) + 1, fires: `fires: ${fires}/${low} low${twinLine()}` });
    if (await sendFeedback(kind.first + "\n" + body, meta)) incrementCounter(kind.counter);
  } catch {
    // swallowed: the next report tries again
  }
}

// ---------------------------------------------------------------- capture reports

export async function sendCaptureReport(kind: "capture-fallback" | "capture-dead", payload: string): Promise<void> {
  if (!feedbackAvailable()) return;
  let why = "?";
  try {
    const v = JSON.parse(payload) as { why?: unknown };
    if (v && typeof v.why === "string" && v.why) why = v.why;
  } catch {
    why = "?";
  }
  const mark = kind === "capture-dead" ? "dead-" + why : why;
  if (captureMarkSent(mark)) return;
  const first =
    kind === "capture-dead"
      ? "撮影が通らずマッチスキャンが止まっている端末の通知（自動送信）"
      : "ウィンドウ撮影が通らずモニタ撮影で動いている端末の通知（自動送信）";
  try {
    if (await sendFeedback(first + "\n" + payload, metaLines({ type: kind }))) markCaptureSent(mark);
  } catch {
    // tried again at the next event
  }
}

// ---------------------------------------------------------------- shared-note cap

let noteCapShown = false;

/** The first note-cap signal of a page load: true when the dialog should open (and the report goes out). */
export function takeNoteCapSignal(kind: "move" | "matchup", dropped: number): boolean {
  if (noteCapShown) return false;
  noteCapShown = true;
  if (feedbackAvailable()) {
    void sendFeedback(
      ["共有ノートの件数が上限に達しました（自動送信）", "kind: " + kind, "dropped: " + dropped].join("\n"),
      metaLines({ type: "note-cap" }),
    ).catch(() => {});
  }
  return true;
}
