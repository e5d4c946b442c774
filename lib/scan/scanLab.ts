// The scan lab's readings as pure functions: the state text the shell answers, the status line of
// one tick, and the event log with its newest lines first.

export interface ScanlabTick {
  found: boolean;
  w: number | null;
  h: number | null;
  tmpl: string | null;
  online: boolean;
  fired: boolean;
}

export interface ScanlabState {
  selected: string | null;
  tick: ScanlabTick | null;
}

export const STATUS_POLL_MS = 500;
export const LOG_LINES = 30;
export const SMALL_HEIGHT = 720;

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const num = (v: unknown) => (typeof v === "number" && Number.isFinite(v) ? v : null);

/** The shell's answer (a JSON document as text); anything unreadable is the empty state. */
export function readScanlabState(text: string): ScanlabState {
  let doc: unknown;
  try {
    doc = JSON.parse(text);
  } catch {
    return { selected: null, tick: null };
  }
  if (!isObj(doc)) return { selected: null, tick: null };
  const selected = typeof doc.selected === "string" && doc.selected !== "" ? doc.selected : null;
  const t = doc.tick;
  const tick: ScanlabTick | null = isObj(t)
    ? { found: t.found !== false, w: num(t.w), h: num(t.h), tmpl: typeof t.tmpl === "string" && t.tmpl !== "" ? t.tmpl : null, online: t.online === true, fired: t.fired === true }
    : null;
  return { selected, tick };
}

/** The status box's text for a tick, in the page's language. */
export function tickStatus(tick: ScanlabTick | null, t: (key: string) => string): string {
  if (!tick) return t("scanlab.waiting");
  if (!tick.found) return t("scanlab.notFound");
  const size = `${tick.w ?? "?"}×${tick.h ?? "?"}` + (tick.h !== null && tick.h < SMALL_HEIGHT ? t("scanlab.small") : "");
  return [
    t("scanlab.size") + size,
    t("scanlab.verdict") + (tick.tmpl ?? "—"),
    t("scanlab.online") + String(tick.online) + t("scanlab.fired") + String(tick.fired),
  ].join("\n");
}

/** The log with one `ocr-result` added in front: the local time in the Japanese format, then the payload. */
export function withLogLine(log: readonly string[], payload: unknown, at: Date): string[] {
  const text = typeof payload === "string" ? payload : JSON.stringify(payload ?? null);
  return [`${at.toLocaleTimeString("ja-JP")}  ocr-result: ${text}`, ...log].slice(0, LOG_LINES);
}
