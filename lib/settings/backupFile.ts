// The backup file of the settings page's data section: the whole local document as JSON, written
// to a file the user picks (or the downloads folder) and merged back in from a chosen file.

import { errorText } from "../bridge/errorText";
import { exportSnapshot, mergeSnapshot, NOT_A_BACKUP, RESTORED_NOTICE_FLAG } from "../store/snapshot";
import { fill, t, type Lang } from "../texts/texts";

export const STATUS_CLEAR_MS = 6000;
export const RELOAD_DELAY_MS = 900;
export const BACKUP_ACCEPT = "application/json,.json";

const pad = (n: number) => String(n).padStart(2, "0");

/** "toravel-backup-2026-02-03-0905.json" for 09:05 on 3 February 2026, local time. */
export function backupFileName(at: Date = new Date()): string {
  return (
    `toravel-backup-${at.getFullYear()}-${pad(at.getMonth() + 1)}-${pad(at.getDate())}` +
    `-${pad(at.getHours())}${pad(at.getMinutes())}.json`
  );
}

export function backupText(): string {
  return JSON.stringify(exportSnapshot(), null, 2);
}

interface WritableLike {
  write(data: string | Blob): Promise<void>;
  close(): Promise<void>;
}

interface SaveHandleLike {
  name?: string;
  createWritable(): Promise<WritableLike>;
}

export interface SavePickerOptions {
  suggestedName: string;
  types: Array<{ description: string; accept: Record<string, string[]> }>;
}

export interface BackupPlatform {
  /** The browser's save-file picker when it has one. */
  showSaveFilePicker?: (opts: SavePickerOptions) => Promise<SaveHandleLike>;
  /** Offers the text as a download under the name. */
  download: (text: string, name: string) => void;
}

function browserDownload(text: string, name: string): void {
  const blob = new Blob([text], { type: "application/json" });
  const url = URL.createObjectURL(blob);
  const a = document.createElement("a");
  a.href = url;
  a.download = name;
  a.rel = "noopener";
  document.body.appendChild(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

export function browserBackupPlatform(): BackupPlatform {
  const w = globalThis as { showSaveFilePicker?: BackupPlatform["showSaveFilePicker"] };
  return {
    showSaveFilePicker: typeof w.showSaveFilePicker === "function" ? w.showSaveFilePicker.bind(globalThis) : undefined,
    download: browserDownload,
  };
}

/**
 * Writes the backup file. Answers the status line to show, or null when the user cancelled the picker.
 * The status line clears itself after STATUS_CLEAR_MS.
 */
export async function exportBackupFile(
  lang: Lang,
  platform: BackupPlatform = browserBackupPlatform(),
  at: Date = new Date(),
): Promise<string | null> {
  const text = backupText();
  const name = backupFileName(at);
  if (platform.showSaveFilePicker) {
    try {
      const handle = await platform.showSaveFilePicker({
        suggestedName: name,
        types: [{ description: "JSON", accept: { "application/json": [".json"] } }],
      });
      const out = await handle.createWritable();
      await out.write(text);
      await out.close();
      return fill(t("settings.backupSavedAs", lang), { name: handle.name ?? name });
    } catch (err) {
      if ((err as { name?: string } | null)?.name === "AbortError") return null;
      // any other picker failure falls back to the download
    }
  }
  try {
    platform.download(text, name);
  } catch {
    // a failing download is not reported
  }
  return fill(t("settings.backupSavedDownloads", lang), { name });
}

export type ImportOutcome = { ok: true; status: string } | { ok: false; status: string };

/** Parses and merges a backup text; on any failure the store stays as it was. */
export function importBackupText(text: string, lang: Lang): ImportOutcome {
  try {
    mergeSnapshot(JSON.parse(text), "incoming");
    return { ok: true, status: t("settings.restoredReloading", lang) };
  } catch (err) {
    const msg = errorText(err);
    const reason = msg === NOT_A_BACKUP ? t("settings.restoreBadFormat", lang) : msg;
    return { ok: false, status: t("settings.restoreFailed", lang) + reason };
  }
}

export interface ImportHooks {
  /** Session storage for the notice shown after the reload. */
  session?: { setItem(key: string, value: string): void } | null;
  /** Reloads the page; called RELOAD_DELAY_MS after a successful import. */
  reload?: () => void;
}

/** Reads the chosen file, merges it, and on success arranges the reload and the notice after it. */
export async function importBackupFile(file: { text(): Promise<string> }, lang: Lang, hooks: ImportHooks = {}): Promise<ImportOutcome> {
  let text: string;
  try {
    text = await file.text();
  } catch (err) {
    return { ok: false, status: t("settings.restoreFailed", lang) + errorText(err) };
  }
  const outcome = importBackupText(text, lang);
  if (outcome.ok) {
    const session = hooks.session === undefined ? (globalThis as { sessionStorage?: Storage }).sessionStorage : hooks.session;
    try {
      session?.setItem(RESTORED_NOTICE_FLAG, "1");
    } catch {
      // the notice after the reload is a nicety
    }
    const reload = hooks.reload ?? (() => (globalThis as { location?: Location }).location?.reload());
    setTimeout(reload, RELOAD_DELAY_MS);
  }
  return outcome;
}
