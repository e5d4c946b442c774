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

// One live list per query, kept: every card grid and line asks on each render, and a new list from
// matchMedia (with a new subscription each time) cost more than the render itself.
let listsFrom: Window["matchMedia"] | null = null;
const lists = new Map<string, MediaQueryList>();
function mediaList(query: string): MediaQueryList | null {
  if (typeof window === "undefined" || typeof window.matchMedia !== "function") return null;
  if (listsFrom !== window.matchMedia) {
    lists.clear();
    listsFrom = window.matchMedia;
  }
  let mq = lists.get(query);
  if (!mq) {
    mq = window.matchMedia(query);
    lists.set(query, mq);
  }
  return mq;
}

const subscribers = new Map<string, (cb: () => void) => () => void>();
function subscribeTo(query: string): (cb: () => void) => () => void {
  let subscribe = subscribers.get(query);
  if (!subscribe) {
    subscribe = (cb) => {
      const mq = mediaList(query);
      if (!mq) return () => {};
      mq.addEventListener("change", cb);
      return () => mq.removeEventListener("change", cb);
    };
    subscribers.set(query, subscribe);
  }
  return subscribe;
}

const noMedia = () => false;

export function useMediaQuery(query: string): boolean {
  return useSyncExternalStore(
    subscribeTo(query),
    () => {
      try {
        return mediaList(query)?.matches ?? false;
      } catch {
        return false;
      }
    },
    noMedia,
  );
}

export const useNarrowLayout = () => useMediaQuery(NARROW_QUERY);
export const useTouchLayout = () => useMediaQuery(TOUCH_QUERY);
