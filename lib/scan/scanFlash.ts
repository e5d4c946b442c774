// The scan flash: a mark that a scan just opened sheets, for views that light up when one does.
// It survives a page load of the same window for a few seconds (session storage).
import { useEffect, useRef } from "react";
import { SCAN_FLASH_EVENT } from "../bridge/windowEvents";

export const SCAN_FLASH_KEY = "toravel.scanFlash";
export const SCAN_FLASH_MS = 8_000;

function session(): Storage | null {
  try {
    return globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

export function scanFlash(): void {
  try {
    session()?.setItem(SCAN_FLASH_KEY, String(Date.now()));
  } catch {
    // the event still reaches the listeners of this load
  }
  try {
    globalThis.window?.dispatchEvent(new CustomEvent(SCAN_FLASH_EVENT));
  } catch {
    // best effort
  }
}

function lastFlash(): number | null {
  try {
    const v = Number(session()?.getItem(SCAN_FLASH_KEY));
    return Number.isFinite(v) && v > 0 ? v : null;
  } catch {
    return null;
  }
}

/** Calls back once per flash for this key, and on mounting when the last flash is under 8 s old. */
export function useScanFlash(key: string, callback: () => void): void {
  const cb = useRef(callback);
  cb.current = callback;
  useEffect(() => {
    const seenKey = (at: number) => `${key}@${at}`;
    const fire = () => {
      const at = lastFlash();
      if (at === null || handled.has(seenKey(at))) return;
      handled.add(seenKey(at));
      cb.current();
    };
    const at = lastFlash();
    if (at !== null && Date.now() - at < SCAN_FLASH_MS) fire();
    globalThis.window?.addEventListener(SCAN_FLASH_EVENT, fire);
    return () => globalThis.window?.removeEventListener(SCAN_FLASH_EVENT, fire);
  }, [key]);
}

const handled = new Set<string>();
