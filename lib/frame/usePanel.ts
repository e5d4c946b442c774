// A header panel: it closes on a press outside it, on Escape and when the sheet changes.
import { useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useEscape } from "./escapeStack";
import { SHEET_CHANGED_EVENT } from "../bridge/windowEvents";

// How many header panels are open: the sheet page keeps its hidden header shown while one is.
let openPanels = 0;
const subs = new Set<() => void>();
function changeOpen(delta: number): void {
  openPanels = Math.max(0, openPanels + delta);
  for (const s of [...subs]) s();
}

export function useAnyPanelOpen(): boolean {
  return useSyncExternalStore(
    (cb) => {
      subs.add(cb);
      return () => {
        subs.delete(cb);
      };
    },
    () => openPanels > 0,
    () => false,
  );
}

export function usePanel() {
  const [open, setOpen] = useState(false);
  const ref = useRef<HTMLDivElement>(null);
  useEscape(open, () => {
    setOpen(false);
    return true;
  });
  useEffect(() => {
    if (!open) return;
    changeOpen(1);
    return () => changeOpen(-1);
  }, [open]);
  useEffect(() => {
    if (!open) return;
    const onDown = (e: MouseEvent | TouchEvent) => {
      if (ref.current && e.target instanceof Node && !ref.current.contains(e.target)) setOpen(false);
    };
    const onSheet = () => setOpen(false);
    document.addEventListener("mousedown", onDown, true);
    document.addEventListener("touchstart", onDown, true);
    window.addEventListener(SHEET_CHANGED_EVENT, onSheet);
    return () => {
      document.removeEventListener("mousedown", onDown, true);
      document.removeEventListener("touchstart", onDown, true);
      window.removeEventListener(SHEET_CHANGED_EVENT, onSheet);
    };
  }, [open]);
  return { open, setOpen, ref, toggle: () => setOpen((o) => !o) };
}
