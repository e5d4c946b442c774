// Scroll to top on forward navigation, the last-route record and the reload scroll memory.
import { useEffect, useRef } from "react";
import { useLocation } from "react-router";
import { recordLastRoute } from "../store/localStore";

let lastNavWasPop = false;
if (typeof window !== "undefined") {
  window.addEventListener("popstate", () => {
    lastNavWasPop = true;
  });
}

export function ScrollToTop() {
  const { pathname } = useLocation();
  const first = useRef(true);
  useEffect(() => {
    if (first.current) {
      first.current = false;
      return;
    }
    if (lastNavWasPop) {
      lastNavWasPop = false;
      return;
    }
    window.scrollTo(0, 0);
  }, [pathname]);
  return null;
}

function sessionGet(key: string): string | null {
  try {
    return sessionStorage.getItem(key);
  } catch {
    return null;
  }
}

function sessionSet(key: string, value: string): void {
  try {
    sessionStorage.setItem(key, value);
  } catch {
    // without session storage every visit home may resume
  }
}

/** Set once the window session's resume is decided (by the home page, or by starting elsewhere). */
export const RESUMED_FLAG = "toravel.resumed";

export function lastRoutePath(pathname: string): string {
  return pathname.length > 1 ? pathname.replace(/\/+$/, "") || "/" : pathname;
}

export function LastRouteRecorder() {
  const { pathname } = useLocation();
  useEffect(() => {
    const path = lastRoutePath(pathname);
    if (sessionGet(RESUMED_FLAG) === null) {
      // The home page decides the resume of a window session that starts on it; one that starts
      // anywhere else has no resume to make, so a later visit home stays home.
      if (path === "/") return;
      sessionSet(RESUMED_FLAG, "1");
    }
    try {
      recordLastRoute(path);
    } catch {
      // storage trouble is not the frame's to report
    }
  }, [pathname]);
  return null;
}

const RELOAD_SCROLL_KEY = "toravel.reloadScroll";

/** Called by the page that is about to reload, so the reload lands where the user was. */
export function saveReloadScroll(): void {
  if (window.scrollY <= 0) return;
  try {
    sessionStorage.setItem(
      RELOAD_SCROLL_KEY,
      JSON.stringify({ href: location.pathname + location.search, y: window.scrollY, at: Date.now() }),
    );
  } catch {
    // nothing to restore then
  }
}

export function takeReloadScroll(href: string, now: number): number | null {
  const raw = sessionGet(RELOAD_SCROLL_KEY);
  if (raw === null) return null;
  try {
    sessionStorage.removeItem(RELOAD_SCROLL_KEY);
  } catch {
    // fine
  }
  try {
    const e = JSON.parse(raw) as { href?: unknown; y?: unknown; at?: unknown };
    if (typeof e.y !== "number" || typeof e.at !== "number" || e.href !== href) return null;
    if (now - e.at > 30_000 || now < e.at - 30_000) return null;
    return e.y;
  } catch {
    return null;
  }
}

export function ReloadScrollRestorer() {
  useEffect(() => {
    const y = takeReloadScroll(location.pathname + location.search, Date.now());
    if (y === null) return;
    let raf = 0;
    let stopped = false;
    const stop = () => {
      stopped = true;
      cancelAnimationFrame(raf);
    };
    const started = performance.now();
    const events = ["wheel", "touchstart", "keydown"] as const;
    for (const ev of events) window.addEventListener(ev, stop, { once: true, passive: true });
    const apply = (target: number, left: number) => {
      if (stopped || left <= 0) return;
      window.scrollTo(0, target);
      raf = requestAnimationFrame(() => apply(target, left - 1));
    };
    const waitTall = () => {
      if (stopped) return;
      const reachable = document.documentElement.scrollHeight - window.innerHeight;
      if (reachable >= y) apply(y, 12);
      else if (performance.now() - started > 3000) apply(Math.max(0, reachable), 12);
      else raf = requestAnimationFrame(waitTall);
    };
    raf = requestAnimationFrame(waitTall);
    return () => {
      stop();
      for (const ev of events) window.removeEventListener(ev, stop);
    };
  }, []);
  return null;
}
