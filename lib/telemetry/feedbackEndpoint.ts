// The feedback endpoint: free-text feedback from the user and the pages' automatic reports.
import { currentGameId } from "../game/gameBuild";
import { platformKind } from "../game/platformKind";
import { metricsOptedOut } from "./analytics";
import { telemetryEndpoints } from "./endpoints";
import { getInstallId } from "./installId";
import { appVersion, loadAppVersion, resetAppVersion } from "../update/releaseNotes/appVersion";

export const SEND_FAILED = "送信に失敗しました";

export function feedbackAvailable(): boolean {
  return telemetryEndpoints().feedbackUrl !== "";
}

/**
 * Whether other modules' automatic reports (player-name reads and the like) may go out: the endpoint is
 * configured and the user has not opted out of usage reports.
 */
export function reportsAllowed(): boolean {
  return feedbackAvailable() && !metricsOptedOut();
}

type Poster = (url: string, init: RequestInit) => Promise<Response>;
let post: Poster = (url, init) => fetch(url, init);
export function setFeedbackPosterForTests(p: Poster | null): void {
  post = p ?? ((url, init) => fetch(url, init));
}

/** False at once when unavailable; throws on a rejected status or an answer {ok: false}. */
export async function sendFeedback(message: string, meta = ""): Promise<boolean> {
  if (!feedbackAvailable()) return false;
  const app = currentGameId() === "sf6" ? "TORAVEL for SF6" : "TORAVEL";
  const res = await post(telemetryEndpoints().feedbackUrl, {
    method: "POST",
    headers: { "Content-Type": "text/plain;charset=utf-8" },
    body: JSON.stringify({ app, message, meta }),
  });
  if (!res.ok) throw new Error(`送信エラー (${res.status})`);
  let answer: unknown;
  try {
    answer = JSON.parse(await res.text());
  } catch {
    return true; // an answer that is not JSON counts as success
  }
  if (answer && typeof answer === "object" && (answer as { ok?: unknown }).ok === false) {
    const e = (answer as { error?: unknown }).error;
    throw new Error(typeof e === "string" && e ? e : SEND_FAILED);
  }
  return true;
}

/** The same request under the name other modules use for their own reports. */
export const sendReport = (message: string, meta = ""): Promise<boolean> => sendFeedback(message, meta);

/** Asked once; the meta lines of later reports use the answer. */
export async function loadReportVersion(): Promise<void> {
  await loadAppVersion();
}

export function reportVersion(): string {
  const version = appVersion();
  const kind = platformKind();
  if (kind === "desktop") return version ?? "desktop";
  return version ? `${version}/${kind}` : kind;
}

const ua = () => (typeof navigator === "undefined" ? "" : navigator.userAgent);

/** Meta lines: the optional type line, the caller's lines, then the standard ones. */
export function metaLines(opts: { type?: string; extra?: string[]; n?: number; msg?: string; fires?: string }): string {
  const lines: string[] = [];
  if (opts.type) lines.push("type: " + opts.type);
  for (const l of opts.extra ?? []) lines.push(l);
  lines.push("userId: " + getInstallId(), "ver: " + reportVersion());
  if (opts.n !== undefined) lines.push("n: " + opts.n);
  if (opts.msg !== undefined) lines.push("msg: " + opts.msg);
  if (opts.fires !== undefined) lines.push(opts.fires);
  lines.push("ua: " + ua());
  return lines.join("\n");
}

export function resetFeedbackForTests(): void {
  resetAppVersion();
}
