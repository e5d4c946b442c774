// While a modal is open the page behind it stays put; nested locks are counted.
import { useEffect } from "react";

let locks = 0;
let savedX = 0;
let savedY = 0;
let releaseGuard: (() => void) | null = null;

const SCROLL_KEYS = new Set([" ", "Spacebar", "PageUp", "PageDown", "Home", "End", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]);

function canScroll(el: Element, horizontal: boolean, delta: number): boolean {
  const style = getComputedStyle(el);
  const overflow = horizontal ? style.overflowX : style.overflowY;
  if (overflow !== "auto" && overflow !== "scroll") return false;
  if (horizontal) {
    if (el.scrollWidth <= el.clientWidth) return false;
    return delta < 0 ? el.scrollLeft > 0 : el.scrollLeft + el.clientWidth < el.scrollWidth;
  }
  if (el.scrollHeight <= el.clientHeight) return false;
  if (delta === 0) return true;
  return delta < 0 ? el.scrollTop > 0 : el.scrollTop + el.clientHeight < el.scrollHeight - 0.5;
}

function scrollableBetween(target: EventTarget | null, horizontal: boolean, delta: number): boolean {
  let node = target instanceof Element ? target : null;
  while (node && node !== document.body && node !== document.documentElement) {
    if (canScroll(node, horizontal, delta)) return true;
    node = node.parentElement;
  }
  return false;
}

function isControl(el: Element | null): boolean {
  if (!el) return false;
  if (el.closest("input, textarea, select, button, a, summary, [contenteditable=''], [contenteditable='true']")) return true;
  const role = el.closest("[role]")?.getAttribute("role");
  return role === "button" || role === "checkbox" || role === "switch";
}

let lastTouchY = 0;

function onWheel(e: WheelEvent): void {
  const horizontal = Math.abs(e.deltaX) > Math.abs(e.deltaY);
  if (!scrollableBetween(e.target, horizontal, horizontal ? e.deltaX : e.deltaY)) e.preventDefault();
}

function onTouchStart(e: TouchEvent): void {
  lastTouchY = e.touches[0]?.clientY ?? 0;
}

function onTouchMove(e: TouchEvent): void {
  const y = e.touches[0]?.clientY ?? lastTouchY;
  const delta = lastTouchY - y;
  lastTouchY = y;
  if (!scrollableBetween(e.target, false, delta)) e.preventDefault();
}

function onKey(e: KeyboardEvent): void {
  if (!SCROLL_KEYS.has(e.key)) return;
  const target = e.target instanceof Element ? e.target : null;
  if (isControl(target)) return;
  if (scrollableBetween(target, e.key === "ArrowLeft" || e.key === "ArrowRight", 0)) return;
  e.preventDefault();
}

function onScroll(): void {
  if (window.scrollX !== savedX || window.scrollY !== savedY) window.scrollTo(savedX, savedY);
}

function attach(): void {
  releaseGuard?.();
  savedX = window.scrollX;
  savedY = window.scrollY;
  window.addEventListener("wheel", onWheel, { passive: false, capture: true });
  window.addEventListener("touchstart", onTouchStart, { passive: true, capture: true });
  window.addEventListener("touchmove", onTouchMove, { passive: false, capture: true });
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("scroll", onScroll, true);
}

function detach(): void {
  window.removeEventListener("wheel", onWheel, true);
  window.removeEventListener("touchstart", onTouchStart, true);
  window.removeEventListener("touchmove", onTouchMove, true);
  window.removeEventListener("keydown", onKey, true);
  window.removeEventListener("scroll", onScroll, true);
  startMomentumGuard();
}

// Wheel momentum keeps arriving after a modal closes; swallow it briefly so the page does not jump.
function startMomentumGuard(): void {
  let last = performance.now();
  let quiet: ReturnType<typeof setTimeout>;
  const end = () => {
    clearTimeout(quiet);
    clearTimeout(cap);
    window.removeEventListener("wheel", wheel, true);
    window.removeEventListener("keydown", end, true);
    window.removeEventListener("mousedown", end, true);
    window.removeEventListener("touchstart", end, true);
    releaseGuard = null;
  };
  const wheel = (e: WheelEvent) => {
    const now = performance.now();
    if (now - last >= 300) {
      end();
      return;
    }
    last = now;
    e.preventDefault();
    clearTimeout(quiet);
    quiet = setTimeout(end, 300);
  };
  quiet = setTimeout(end, 300);
  const cap = setTimeout(end, 3000);
  window.addEventListener("wheel", wheel, { passive: false, capture: true });
  window.addEventListener("keydown", end, true);
  window.addEventListener("mousedown", end, true);
  window.addEventListener("touchstart", end, true);
  releaseGuard = end;
}

export function lockScroll(): () => void {
  if (typeof window === "undefined") return () => {};
  if (locks++ === 0) attach();
  let released = false;
  return () => {
    if (released) return;
    released = true;
    if (--locks === 0) detach();
  };
}

export function useScrollLock(on: boolean): void {
  useEffect(() => {
    if (!on) return;
    return lockScroll();
  }, [on]);
}
