// The sheet page's keyboard table, as one window listener. Pick mode takes its keys first; the
// rest follow the table (some keys only outside text fields, Ctrl+K also inside them).
import { useEffect, useRef } from "react";
import { isEditableTarget } from "../frame/globalKeys";
import { keyOfPress } from "./pickMode";

export interface PageKeyHandlers {
  pickActive: boolean;
  modalOpen: () => boolean;
  pick: {
    cancel(): void;
    switchTab(): void;
    arrow(dir: "left" | "right" | "up" | "down"): void;
    enter(shift: boolean): void;
    badge(key: string, shift: boolean): void;
  };
  find(reset: boolean): void;
  newCard(): void;
  chooseOpponent(): void;
  undo(): void;
  redo(): void;
  toggleHelp(): void;
  jump(end: boolean): void;
}

const ARROWS: Record<string, "left" | "right" | "up" | "down"> = { ArrowLeft: "left", ArrowRight: "right", ArrowUp: "up", ArrowDown: "down" };

/** What a key press does on the page, or null: pure, so the table can be read and tested as one. */
export function pageKeyAction(
  e: Pick<KeyboardEvent, "key" | "code" | "ctrlKey" | "metaKey" | "shiftKey" | "altKey" | "isComposing">,
  ctx: { inField: boolean; pickActive: boolean; modalOpen: boolean },
): string | null {
  if (e.isComposing) return null;
  const mod = e.ctrlKey || e.metaKey;
  const k = e.key.length === 1 ? e.key.toLowerCase() : e.key;
  if (mod && !e.altKey && (k === "k" || e.code === "KeyK")) return "chooseOpponent";
  if (ctx.pickActive && !ctx.inField) {
    if (e.key === "Escape" || e.key === "Backspace") return "pick.cancel";
    if (e.key === "Tab") return "pick.switchTab";
    if (ARROWS[e.key]) return `pick.arrow.${ARROWS[e.key]}`;
    if (e.key === "Enter") return "pick.enter";
    if (!mod && !e.altKey) {
      const badge = keyOfPress(e.key, e.code);
      if (badge) return `pick.badge.${badge}`;
    }
  }
  if (mod && !e.altKey && (k === "f" || e.code === "KeyF")) return e.shiftKey ? "findReset" : "find";
  if (mod && !e.altKey && (k === "/" || e.code === "Slash")) return "toggleHelp";
  if (mod && !e.altKey && (k === "n" || e.code === "KeyN") && !e.shiftKey) return "newCard";
  if (ctx.inField) return null;
  if (mod && !e.altKey && (k === "z" || e.code === "KeyZ")) return e.shiftKey ? "redo" : "undo";
  if (mod && !e.altKey && (k === "y" || e.code === "KeyY")) return "redo";
  if (!mod && !e.altKey && e.key === "?") return "toggleHelp";
  if (!mod && !e.altKey && !ctx.modalOpen && (e.key === "Home" || e.key === "End")) return e.key === "Home" ? "top" : "bottom";
  return null;
}

export function usePageKeys(h: PageKeyHandlers): void {
  const ref = useRef(h);
  ref.current = h;
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.defaultPrevented) return;
      const cur = ref.current;
      const action = pageKeyAction(e, { inField: isEditableTarget(e.target), pickActive: cur.pickActive, modalOpen: cur.modalOpen() });
      if (!action) return;
      e.preventDefault();
      if (action.startsWith("pick.")) e.stopPropagation();
      if (action === "pick.cancel") cur.pick.cancel();
      else if (action === "pick.switchTab") cur.pick.switchTab();
      else if (action.startsWith("pick.arrow.")) cur.pick.arrow(action.slice(11) as "left");
      else if (action === "pick.enter") cur.pick.enter(e.shiftKey);
      else if (action.startsWith("pick.badge.")) cur.pick.badge(action.slice(11), e.shiftKey);
      else if (action === "find" || action === "findReset") cur.find(action === "findReset");
      else if (action === "newCard") cur.newCard();
      else if (action === "chooseOpponent") cur.chooseOpponent();
      else if (action === "undo") cur.undo();
      else if (action === "redo") cur.redo();
      else if (action === "toggleHelp") cur.toggleHelp();
      else if (action === "top" || action === "bottom") cur.jump(action === "bottom");
    };
    // Capture: pick mode's Escape and digits come before the page's other listeners.
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
}
