// How deep the user is inside the application, kept per tab, so the back button knows whether
// going back stays inside the app or must push "/" instead of leaving it.
import { useSyncExternalStore } from "react";

const DEPTH_KEY = "toravel.navDepth";
let depth = 0;
let installed = false;
const subs = new Set<() => void>();

function session(): Storage | null {
  try {
    return typeof sessionStorage === "undefined" ? null : sessionStorage;
  } catch {
    return null;
  }
}

function save(): void {
  try {
    session()?.setItem(DEPTH_KEY, String(depth));
  } catch {
    // private mode: depth lives only in memory
  }
}

function notify(): void {
  for (const s of [...subs]) s();
}

function withDepth(state: unknown, d: number): unknown {
  const base = state && typeof state === "object" ? (state as Record<string, unknown>) : {};
  return { ...base, trvlDepth: d };
}

function navigationType(): string {
  try {
    const entry = performance.getEntriesByType?.("navigation")?.[0] as PerformanceNavigationTiming | undefined;
    return entry?.type ?? "navigate";
  } catch {
    return "navigate";
  }
}

export function storedDepth(raw: string | null): number {
  const n = raw === null ? NaN : Number(raw);
  return Number.isFinite(n) && n > 0 ? Math.floor(n) : 0;
}

export function depthFromPopState(state: unknown, current: number): number {
  const d = (state as { trvlDepth?: unknown } | null)?.trvlDepth;
  if (typeof d === "number" && Number.isFinite(d) && d >= 0) return Math.floor(d);
  return Math.max(0, current - 1);
}

export function installNavHistory(): void {
  if (installed || typeof window === "undefined") return;
  installed = true;
  const type = navigationType();
  let raw: string | null = null;
  try {
    raw = session()?.getItem(DEPTH_KEY) ?? null;
  } catch {
    raw = null;
  }
  depth = type === "reload" || type === "back_forward" ? storedDepth(raw) : 0;
  save();
  const h = window.history;
  const origPush = h.pushState.bind(h);
  const origReplace = h.replaceState.bind(h);
  setTimeout(() => origReplace(withDepth(h.state, depth), ""), 0);
  h.pushState = (state: unknown, unused: string, url?: string | URL | null) => {
    depth += 1;
    save();
    origPush(withDepth(state, depth), unused, url);
    notify();
  };
  // A replace keeps the entry's depth stamp.
  h.replaceState = (state: unknown, unused: string, url?: string | URL | null) => {
    origReplace(withDepth(state, depth), unused, url);
  };
  window.addEventListener("popstate", (e) => {
    depth = depthFromPopState(e.state, depth);
    save();
    origReplace(withDepth(h.state, depth), "");
    notify();
  });
  notify();
}

export function navDepth(): number {
  return depth;
}

export function canGoBack(): boolean {
  return depth > 0;
}

function subscribe(cb: () => void): () => void {
  subs.add(cb);
  return () => {
    subs.delete(cb);
  };
}

export function useCanGoBack(): boolean {
  return useSyncExternalStore(subscribe, canGoBack, () => false);
}

/** Back inside the application; from a page reached directly it goes to "/" by a push. */
export function goBack(navigate: (to: string) => void, pathname: string): void {
  if (canGoBack()) window.history.back();
  else if (pathname !== "/") navigate("/");
}

export function NavHistoryInstaller() {
  installNavHistory();
  return null;
}
