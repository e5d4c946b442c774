// The pages' one way to the native side. Every wrapper first tests for the desktop shell;
// outside it nothing is loaded or sent and a fixed fallback comes back, so every page
// also works, with its desktop features off, in a plain browser.
import type { ShellEvent } from "./shellGlobal";
import { isHttpUrl } from "./safeUrl";
import { errorText } from "./errorText";

export type Unlisten = () => void;
const noop: Unlisten = () => {};

// ------------------------------------------------------------------ probes

export function isDesktopShell(): boolean {
  return typeof window !== "undefined" && window.__TORAVEL__ !== undefined;
}

export function isPackagedBuild(): boolean {
  return typeof window !== "undefined" && window.__TORAVEL_MSIX__ === true;
}

// ------------------------------------------------------------------ lazy framework parts

type InvokeFn = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;
let invokeLoad: Promise<InvokeFn> | null = null;
let windowLoad: Promise<typeof import("./webviewWindow")> | null = null;
let currentWindowLoad: Promise<typeof import("./currentWindow")> | null = null;
let appLoad: Promise<typeof import("./appFacilities")> | null = null;

function loadInvoke(): Promise<InvokeFn> {
  invokeLoad ??= import("./invokeModule").then((m) => m.invoke);
  return invokeLoad;
}

/** Raw invoke for the page modules that call a command directly (shared store, other game, image save). */
export async function invokeCommand(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const invoke = await loadInvoke();
  return invoke(cmd, args);
}

async function listenEvent(event: string, handler: (e: ShellEvent) => void): Promise<Unlisten> {
  windowLoad ??= import("./webviewWindow");
  const w = await windowLoad;
  return w.listen(event, handler);
}

function loadCurrentWindow() {
  currentWindowLoad ??= import("./currentWindow");
  return currentWindowLoad;
}

function loadApp() {
  appLoad ??= import("./appFacilities");
  return appLoad;
}

async function call(cmd: string, args: Record<string, unknown> = {}): Promise<unknown> {
  try {
    return await invokeCommand(cmd, args);
  } catch (err) {
    throw errorText(err);
  }
}

// ------------------------------------------------------------------ current window and app

export async function getAppVersion(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    const v = await (await loadApp()).getVersion();
    return typeof v === "string" ? v : null;
  } catch {
    return null;
  }
}

export async function isWindowVisible(): Promise<boolean> {
  if (!isDesktopShell()) return true;
  try {
    return (await (await loadCurrentWindow()).isVisible()) !== false;
  } catch {
    return true;
  }
}

export async function onWindowFocusChanged(callback: (focused: boolean) => void): Promise<Unlisten> {
  if (!isDesktopShell()) return noop;
  try {
    const un = await (await loadCurrentWindow()).onFocusChanged((f) => callback(!!f));
    return typeof un === "function" ? un : noop;
  } catch {
    return noop;
  }
}

// How long a window change may take to reach the page before the next step goes anyway.
const WINDOW_SETTLE_MS = 5_000;

/** Resolves once the page's viewport passes `done`, or after WINDOW_SETTLE_MS. */
function viewportSettled(done: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    if (done()) return resolve();
    const finish = () => {
      window.removeEventListener("resize", check);
      clearTimeout(timer);
      resolve();
    };
    const check = () => {
      if (done()) finish();
    };
    const timer = setTimeout(finish, WINDOW_SETTLE_MS);
    window.addEventListener("resize", check);
  });
}

/**
 * The page's own window: each step is sent in order and a refused one is skipped, so a shell
 * without one of them still gets the rest. Outside the shell nothing is sent. The window manager
 * applies full screen and size changes later than the command returns: a step waits for the
 * previous change to reach the page, so the centring works on the new size, not the old one.
 */
export async function controlWindow(steps: { leaveFullscreen?: boolean; decorations?: boolean; size?: { width: number; height: number }; center?: boolean }): Promise<void> {
  if (!isDesktopShell()) return;
  const send = (cmd: string, args: Record<string, unknown> = {}) => invokeCommand(cmd, args).then(() => true, () => false);
  if (steps.leaveFullscreen) {
    const whole = () => window.innerWidth >= window.screen.width && window.innerHeight >= window.screen.height;
    const was = whole();
    if ((await send("plugin:window|set_fullscreen", { value: false })) && was) await viewportSettled(() => !whole());
  }
  if (steps.decorations) await send("plugin:window|set_decorations", { value: true });
  if (steps.size) {
    const width = Math.round(steps.size.width);
    const height = Math.round(steps.size.height);
    if (await send("plugin:window|set_size", { width, height })) await viewportSettled(() => window.innerWidth === width && window.innerHeight === height);
  }
  if (steps.center) await send("plugin:window|center");
}

export interface UpdateOffer {
  version: string;
  currentVersion: string;
  install(onProgress: (downloaded: number, total: number | null) => void): Promise<void>;
}

export interface UpdateCheckOptions {
  devMachine?: boolean;
  recheck?: boolean;
}

let packagedAnswer: Promise<boolean> | null = null;

function askPackaged(): Promise<boolean> {
  // Asked once per page load; the pending or settled answer is reused.
  packagedAnswer ??= invokeCommand("is_msix_package", {}).then(
    (v) => v === true,
    () => false,
  );
  return packagedAnswer;
}

export async function checkForUpdate(options: UpdateCheckOptions = {}): Promise<UpdateOffer | null> {
  if (!isDesktopShell()) return null;
  if (isPackagedBuild() || (await askPackaged())) return null;
  const headers: Record<string, string> = {};
  if (options.devMachine) headers["x-toravel-dev"] = "1";
  if (options.recheck) headers["x-toravel-recheck"] = "1";
  const app = await loadApp();
  let update;
  try {
    update = await app.checkUpdate(Object.keys(headers).length ? headers : undefined);
  } catch (err) {
    throw errorText(err);
  }
  if (!update) return null;
  return {
    version: String(update.version),
    currentVersion: String(update.currentVersion),
    async install(onProgress) {
      let total: number | null = null;
      let downloaded = 0;
      await update.downloadAndInstall((e) => {
        if (e.event === "Started") {
          total = typeof e.data?.contentLength === "number" ? e.data.contentLength : null;
        } else if (e.event === "Progress") {
          downloaded += e.data?.chunkLength ?? 0;
          onProgress(downloaded, total);
        }
      });
      await app.relaunch();
    },
  };
}

// ------------------------------------------------------------------ commands

function openInBrowserTab(url: string): void {
  try {
    window.open(url, "_blank", "noopener,noreferrer");
  } catch {
    // a blocked pop-up is not an error the caller can act on
  }
}

/** Opens an outside page; anything but http/https is dropped, since URLs here come from feeds and users. */
export async function openUrl(url: string): Promise<void> {
  if (!isHttpUrl(url)) return;
  if (!isDesktopShell()) {
    openInBrowserTab(url);
    return;
  }
  try {
    await invokeCommand("open_url", { url });
  } catch {
    openInBrowserTab(url);
  }
}

export async function openMovePage(url: string): Promise<void> {
  if (!isHttpUrl(url)) return;
  if (!isDesktopShell()) return openUrl(url);
  try {
    await invokeCommand("open_move_page", { url });
  } catch {
    await openUrl(url);
  }
}

export async function openClipPage(url: string): Promise<void> {
  if (!isHttpUrl(url)) return;
  if (!isDesktopShell()) return openUrl(url);
  try {
    await invokeCommand("open_clip_page", { url });
  } catch {
    await openUrl(url);
  }
}

/** Starts the sign-in listener; it answers only a callback that carries `state`. */
export async function startOauthServer(lang: string, state: string): Promise<number | null> {
  if (!isDesktopShell()) return null;
  const port = await call("start_oauth_server", { lang, state });
  return typeof port === "number" ? port : null;
}

export async function scanTrace(kind: string, ms: number): Promise<void> {
  if (!isDesktopShell()) return;
  const hidden = typeof document !== "undefined" && document.visibilityState === "hidden";
  try {
    await invokeCommand("scan_trace", { kind, ms, hidden });
  } catch {
    // a trace line is best effort
  }
}

export async function stashWrite(json: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  try {
    await invokeCommand("stash_write", { json });
    return true;
  } catch {
    return false;
  }
}

async function commandNothing(cmd: string, args: Record<string, unknown> = {}): Promise<void> {
  if (!isDesktopShell()) return;
  await call(cmd, args);
}

export const captureNow = (): Promise<void> => commandNothing("capture_now");

export async function setAutoScan(enabled: boolean, why: string): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    await invokeCommand("set_auto_scan", { enabled, why });
  } catch (err) {
    void scanTrace(enabled ? "autoscan-on-failed" : "autoscan-off-failed", 0);
    throw errorText(err);
  }
}

export const setScanOnlineOnly = (enabled: boolean): Promise<void> =>
  commandNothing("set_scan_online_only", { enabled });

export async function setResidency(enabled: boolean, lang: string): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return (await call("set_residency", { enabled, lang })) === true;
}

export async function getPackagedAutostartState(): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const v = await call("get_packaged_autostart_state");
  return typeof v === "string" ? v : null;
}

export const openStartupSettings = (): Promise<void> => commandNothing("open_startup_settings");
export const notifyUiReady = (): Promise<void> => commandNothing("notify_ui_ready");

export interface PlaytimeOpen {
  s: number;
  l: number;
  m: boolean;
}
export interface PlaytimeView {
  enabled: boolean;
  open: PlaytimeOpen | null;
  sessions: { s: number; e: number }[];
}

export function parsePlaytimeDocument(reply: unknown): PlaytimeView | null {
  let doc: unknown = reply;
  if (typeof reply === "string") {
    try {
      doc = JSON.parse(reply);
    } catch {
      return null;
    }
  }
  if (!doc || typeof doc !== "object" || Array.isArray(doc)) return null;
  const d = doc as { off?: unknown; open?: unknown; sessions?: unknown };
  const o = d.open as { s?: unknown; l?: unknown; m?: unknown } | null | undefined;
  const open = o && typeof o === "object" && typeof o.s === "number" && typeof o.l === "number"
    ? { s: o.s, l: o.l, m: !!o.m }
    : null;
  return {
    enabled: !d.off,
    open,
    sessions: Array.isArray(d.sessions) ? (d.sessions as { s: number; e: number }[]) : [],
  };
}

export async function playtimePull(): Promise<PlaytimeView | null> {
  if (!isDesktopShell()) return null;
  return parsePlaytimeDocument(await call("playtime_pull"));
}

export const playtimeAck = (until: number): Promise<void> => commandNothing("playtime_ack", { until });
export const playtimeSetEnabled = (enabled: boolean): Promise<void> =>
  commandNothing("playtime_set_enabled", { enabled });
export const playtimeClear = (): Promise<void> => commandNothing("playtime_clear");

export async function getScanStatus(): Promise<boolean> {
  if (!isDesktopShell()) return false;
  return (await call("get_scan_status")) === true;
}

async function textOrNull(cmd: string): Promise<string | null> {
  if (!isDesktopShell()) return null;
  const v = await call(cmd);
  return typeof v === "string" ? v : null;
}

export const getLastMissReport = (): Promise<string | null> => textOrNull("get_last_miss_report");
export const getLastFiredReport = (): Promise<string | null> => textOrNull("get_last_fired_report");

export async function firedCorrectScore(from: string, to: string): Promise<number | null> {
  if (!isDesktopShell()) return null;
  const v = await call("fired_correct_score", { from, to });
  return typeof v === "number" ? v : null;
}

export async function getLastPlayerNames(): Promise<Record<string, unknown> | null> {
  if (!isDesktopShell()) return null;
  try {
    const v = await invokeCommand("get_last_player_names", {});
    return v && typeof v === "object" && !Array.isArray(v) ? (v as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export interface WindowEntry {
  title: string;
  app: string;
  w: number;
  h: number;
}

export async function listWindows(): Promise<WindowEntry[]> {
  if (!isDesktopShell()) return [];
  const v = await call("list_windows");
  return Array.isArray(v) ? (v as WindowEntry[]) : [];
}

export const setScanWindow = (title: string | null): Promise<void> => commandNothing("set_scan_window", { title });

export interface ScanPreview {
  w: number;
  h: number;
  png: string;
  left: string | null;
  right: string | null;
  online: boolean;
}

/** Invoked without the shell test: in a plain browser it rejects instead of falling back. */
export async function previewScanWindow(title: string): Promise<ScanPreview> {
  return (await call("preview_scan_window", { title })) as ScanPreview;
}

export const setDebugWindow = (title: string | null): Promise<void> => commandNothing("set_debug_window", { title });

export async function getScanlabState(): Promise<string> {
  if (!isDesktopShell()) return "";
  const v = await call("get_scanlab_state");
  return typeof v === "string" ? v : "";
}

export async function getHotkeyRegistered(): Promise<boolean> {
  if (!isDesktopShell()) return true;
  return (await call("get_hotkey_registered")) === true;
}

async function commandTrue(cmd: string, args: Record<string, unknown>): Promise<boolean> {
  if (!isDesktopShell()) return false;
  await call(cmd, args);
  return true;
}

export const setOcrHotkey = (accelerator: string): Promise<boolean> => commandTrue("set_ocr_hotkey", { accelerator });
export const saveHidden = (wavuId: string, hidden: boolean, reason = ""): Promise<boolean> =>
  commandTrue("save_hidden", { wavuId, hidden, reason });
export const saveDupResolved = (wavuId: string, num: number, dropped: boolean, reason = ""): Promise<boolean> =>
  commandTrue("save_dup_resolved", { wavuId, num, dropped, reason });
export const saveHitState = (wavuId: string, state: string, note = ""): Promise<boolean> =>
  commandTrue("save_hit_state", { wavuId, state, note });

export const bbcLogin = (): Promise<void> => commandNothing("bbc_login");
export const bbcFetch = (sid: string): Promise<void> => commandNothing("bbc_fetch", { sid });
export const bbcLogout = (): Promise<void> => commandNothing("bbc_logout");

export interface GameModeReply {
  oneApp: boolean;
  current: string;
}

export async function setGameMode(mode: "tekken8" | "sf6"): Promise<GameModeReply | null> {
  if (!isDesktopShell()) return null;
  try {
    const v = await invokeCommand("set_game_mode", { mode });
    return v && typeof v === "object" ? (v as GameModeReply) : null;
  } catch {
    return null;
  }
}

/** The button that opens the other game; outside the shell its caller decides where to go. */
export async function openOtherGame(): Promise<void> {
  if (!isDesktopShell()) return;
  await call("open_other_game");
}

/** Saves a PNG into Downloads in the shell, or lets the browser download it; the file name or null. */
export async function saveImageToDownloads(name: string, png: Uint8Array): Promise<string | null> {
  if (isDesktopShell()) {
    try {
      const v = await invokeCommand("save_image_to_downloads", { name, bytes: Array.from(png) });
      return typeof v === "string" ? v : null;
    } catch {
      return null;
    }
  }
  try {
    const fileName = name + ".png";
    const blob = new Blob([png as BlobPart], { type: "image/png" });
    const href = URL.createObjectURL(blob);
    const a = document.createElement("a");
    a.href = href;
    a.download = fileName;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(href), 0);
    return fileName;
  } catch {
    return null;
  }
}

// ------------------------------------------------------------------ events

async function on(event: string, deliver: (payload: unknown) => void): Promise<Unlisten> {
  if (!isDesktopShell()) return noop;
  const un = await listenEvent(event, (e) => deliver(e?.payload));
  return typeof un === "function" ? un : noop;
}

export const onOcrResult = (cb: (payload: unknown) => void) => on("ocr-result", cb);
export const onOcrError = (cb: (payload: unknown) => void) => on("ocr-error", cb);
export const onScanStart = (cb: () => void) => on("scan-start", () => cb());
export const onScanSkipped = (cb: () => void) => on("scan-skipped", () => cb());
export const onScanStatus = (cb: (payload: unknown) => void) => on("scan-status", cb);
export const onScanMiss = (cb: (payload: unknown) => void) => on("scan-miss", cb);
export const onCaptureFallback = (cb: (payload: unknown) => void) => on("capture-fallback", cb);
export const onCaptureDead = (cb: (payload: unknown) => void) => on("capture-dead", cb);
export const onSf6Result = (cb: () => void) => on("sf6-result", () => cb());
export const onOauthCallback = (cb: (url: unknown) => void) => on("oauth-callback", cb);

export interface ScanFired {
  low: boolean;
  twin: string[];
}

export function normaliseScanFired(payload: unknown): ScanFired {
  if (typeof payload === "boolean") return { low: payload, twin: [] };
  const p = (payload ?? {}) as { low?: unknown; twin?: unknown };
  return {
    low: p.low === true,
    twin: Array.isArray(p.twin) ? p.twin.filter((x): x is string => typeof x === "string") : [],
  };
}

export const onScanFired = (cb: (v: ScanFired) => void) => on("scan-fired", (p) => cb(normaliseScanFired(p)));

export const onRoundMarks = (cb: (marks: unknown) => void) =>
  on("round-marks", (p) => {
    let value: unknown = p;
    if (typeof p === "string") {
      try {
        value = JSON.parse(p);
      } catch {
        return;
      }
    }
    if (value === undefined) return;
    cb(value);
  });

export const onPlayerNames = (cb: (names: unknown) => void) => on("player-names", (p) => cb(p ?? {}));

export const onSf6You = (cb: (side: "L" | "R") => void) =>
  on("sf6-you", (p) => {
    if (p === "L" || p === "R") cb(p);
  });

export type BbcEventKind = "battlelog" | "sid" | "error";

export async function onBbcEvents(cb: (kind: BbcEventKind, payload: unknown) => void): Promise<Unlisten> {
  if (!isDesktopShell()) return noop;
  const uns = await Promise.all([
    on("bbc-battlelog", (p) => cb("battlelog", p)),
    on("bbc-sid", (p) => cb("sid", p)),
    on("bbc-error", (p) => cb("error", p)),
  ]);
  return () => {
    for (const un of uns) un();
  };
}

/** Listens to any named event of the current window (the shared store uses `shared-store`). */
export const onShellEvent = on;
