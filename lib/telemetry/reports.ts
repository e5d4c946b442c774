// Automatic diagnostic reports: uncaught errors and the shared-note cap (scan and capture reports are
// the scan handler's, in lib/scan/reports.ts).
// Each counts only what the endpoint accepted, and none is ever shown to the user.
import { addErrorKey, capReached, counter, hasErrorKey, incrementCounter } from "./scanCounters";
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
