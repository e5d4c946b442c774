// The one hook every dialog opens with: the page behind stays put, Escape goes to the dialog's
// handler, and focus follows the WAI-ARIA dialog rules.
//
// Focus rules, for the dialog on top (dialogs nest: a picker over the match editor):
// - when it opens, focus moves into it (to what the dialog focused itself, else to the panel);
// - Tab and Shift+Tab wrap inside it;
// - when it closes, focus returns to the control that had it when the dialog opened, unless the
//   closing already moved focus somewhere else on the page.
import { useEffect, useLayoutEffect, useRef, type RefObject } from "react";
import { useEscape } from "./escapeStack";
import { useScrollLock } from "./scrollLock";

export interface ModalOptions {
  /** Escape's handler (returns true when it consumed the key); none: Escape does nothing here. */
  onEscape?: () => boolean;
  /** False while Escape belongs to something inside (a confirm, a picker, a running download). */
  escapeActive?: boolean;
  /** Escape priority (see escapeStack). */
  priority?: number;
  /** False for a side panel the page behind stays usable with (it still holds focus and Escape). */
  scrollLock?: boolean;
}

const FOCUSABLE =
  'a[href], area[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), iframe, [contenteditable=""], [contenteditable="true"], [tabindex]';

/** The controls Tab reaches inside a panel, in document order. */
export function tabStops(panel: HTMLElement): HTMLElement[] {
  return Array.from(panel.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
    (el) => el.tabIndex >= 0 && !el.closest("[inert]") && el.getClientRects().length > 0,
  );
}

// Open dialogs, oldest first; only the last one traps Tab.
const open: HTMLElement[] = [];
// For each open dialog, where its focus goes back to (a dialog opened from inside another one
// falls back to that one's opener when its own opener closed with it).
const openers = new WeakMap<HTMLElement, () => HTMLElement | null>();
let trapping = false;

function onTab(e: KeyboardEvent): void {
  if (e.key !== "Tab" || e.defaultPrevented) return;
  const panel = open[open.length - 1];
  if (!panel) return;
  const stops = tabStops(panel);
  const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const inside = !!active && panel.contains(active);
  if (!stops.length) {
    e.preventDefault();
    panel.focus({ preventScroll: true });
    return;
  }
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (e.shiftKey ? !inside || active === first || active === panel : !inside || active === last) {
    e.preventDefault();
    (e.shiftKey ? last : first).focus();
  }
}

function syncTrap(): void {
  if (open.length && !trapping) {
    document.addEventListener("keydown", onTab, true);
    trapping = true;
  } else if (!open.length && trapping) {
    document.removeEventListener("keydown", onTab, true);
    trapping = false;
  }
}

function focusedElement(): HTMLElement | null {
  if (typeof document === "undefined") return null;
  const el = document.activeElement;
  return el instanceof HTMLElement && el !== document.body ? el : null;
}

/** Scroll lock, Escape and focus for a dialog; put the returned ref on its panel. */
export function useModal(options: ModalOptions = {}): RefObject<HTMLDivElement | null> {
  const panel = useRef<HTMLDivElement | null>(null);
  // The opener is whatever had focus when the dialog first rendered, before any effect moved it.
  const opener = useRef<HTMLElement | null | undefined>(undefined);
  if (opener.current === undefined) opener.current = focusedElement();
  const onEscape = options.onEscape;
  useScrollLock(options.scrollLock !== false);
  useEscape(!!onEscape && options.escapeActive !== false, () => onEscape?.() ?? false, options.priority ?? 0);

  useLayoutEffect(() => {
    const el = panel.current;
    if (!el) return;
    if (!el.hasAttribute("tabindex")) el.tabIndex = -1;
    const own = opener.current ?? null;
    const host = own ? [...open].reverse().find((p) => p.contains(own)) : undefined;
    const outer = host ? openers.get(host) : undefined;
    const target = (): HTMLElement | null => (own && own.isConnected ? own : outer ? outer() : null);
    openers.set(el, target);
    open.push(el);
    syncTrap();
    return () => {
      const i = open.indexOf(el);
      if (i >= 0) open.splice(i, 1);
      syncTrap();
    };
  }, []);

  // After the dialog's own effects: it may have focused its first field already.
  useEffect(() => {
    const el = panel.current;
    if (!el || el.contains(document.activeElement)) return;
    el.focus({ preventScroll: true });
  }, []);

  // Runs once the dialog left the page; focus that went down with it returns to the opener.
  useEffect(() => {
    const el = panel.current;
    return () => {
      const back = el ? openers.get(el)?.() : null;
      const now = document.activeElement;
      const lost = !now || now === document.body || !now.isConnected || (!!el && el.contains(now));
      if (back && lost) back.focus({ preventScroll: true });
    };
  }, []);

  return panel;
}
