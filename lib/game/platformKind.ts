// Where the pages run: the desktop shell, an installed web app, a phone, or a plain browser.
import { useSyncExternalStore } from "react";
import { isDesktopShell } from "../bridge/backendBridge";

export type PlatformKind = "desktop" | "pwa" | "mobile" | "web";

function matches(query: string): boolean {
  try {
    return typeof window !== "undefined" && typeof window.matchMedia === "function" && window.matchMedia(query).matches;
  } catch {
    return false;
  }
}

export function isStandalone(): boolean {
  const nav = typeof navigator === "undefined" ? undefined : (navigator as Navigator & { standalone?: boolean });
  return matches("(display-mode: standalone)") || nav?.standalone === true;
}

export function isAndroid(): boolean {
  return typeof navigator !== "undefined" && /android/i.test(navigator.userAgent);
}

export function platformKind(): PlatformKind {
  if (isDesktopShell()) return "desktop";
  if (isStandalone()) return "pwa";
  if (matches("(pointer: coarse)")) return "mobile";
  return "web";
}

export const NARROW_QUERY = "(max-width: 560px)";
export const TOUCH_QUERY = "(hover: none)";

export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    (cb) => {
      if (typeof window === "undefined" || typeof window.matchMedia !== "function") return () => {};
      const mq = window.matchMedia(query);
      mq.addEventListener("change", cb);
      return () => mq.removeEventListener("change", cb);
    },
    () => matches(query),
    () => false,
  );
}

export const useNarrowLayout = () => useMediaQuery(NARROW_QUERY);
export const useTouchLayout = () => useMediaQuery(TOUCH_QUERY);
