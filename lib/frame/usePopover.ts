// A panel that hovering or focusing its trigger opens (the tooltip and disclosure patterns): it
// closes when the pointer leaves it, when focus moves out of it, on Escape and on a press outside.
import { useEffect, useRef, useState, type FocusEvent } from "react";
import { useEscape } from "./escapeStack";

export function usePopover<T extends HTMLElement = HTMLDivElement>() {
  const [open, setOpen] = useState(false);
  const ref = useRef<T>(null);
  useEscape(open, () => {
    setOpen(false);
    return true;
  });
  useEffect(() => {
    if (!open) return;
    const onDown = (e: PointerEvent) => {
      if (ref.current && e.target instanceof Node && !ref.current.contains(e.target)) setOpen(false);
    };
    document.addEventListener("pointerdown", onDown, true);
    return () => document.removeEventListener("pointerdown", onDown, true);
  }, [open]);
  /** Goes on the element that holds both the trigger and the panel. */
  const wrapProps = {
    ref,
    onMouseEnter: () => setOpen(true),
    onMouseLeave: () => setOpen(false),
    onBlur: (e: FocusEvent<T>) => {
      const next = e.relatedTarget;
      if (!(next instanceof Node) || !e.currentTarget.contains(next)) setOpen(false);
    },
  };
  /** Goes on the trigger. */
  const triggerProps = {
    "aria-expanded": open,
    onFocus: () => setOpen(true),
  };
  return { open, setOpen, wrapProps, triggerProps };
}
