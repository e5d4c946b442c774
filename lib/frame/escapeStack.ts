// One document listener for Escape: handlers are tried from the highest priority down and,
// within a priority, newest first; the first that returns true consumes the key.
import { useEffect, useRef } from "react";

interface Entry {
  priority: number;
  seq: number;
  handler: () => boolean;
}

const entries: Entry[] = [];
let seq = 0;
let attached = false;

function onKeyDown(e: KeyboardEvent): void {
  if (e.key !== "Escape") return;
  const ordered = [...entries].sort((a, b) => b.priority - a.priority || b.seq - a.seq);
  for (const entry of ordered) {
    if (entry.handler()) {
      e.preventDefault();
      e.stopPropagation();
      return;
    }
  }
}

function sync(): void {
  if (typeof document === "undefined") return;
  if (entries.length && !attached) {
    document.addEventListener("keydown", onKeyDown);
    attached = true;
  } else if (!entries.length && attached) {
    document.removeEventListener("keydown", onKeyDown);
    attached = false;
  }
}

export function registerEscape(handler: () => boolean, priority = 0): () => void {
  const entry: Entry = { priority, seq: ++seq, handler };
  entries.push(entry);
  sync();
  return () => {
    const i = entries.indexOf(entry);
    if (i >= 0) entries.splice(i, 1);
    sync();
  };
}

export function useEscape(active: boolean, handler: () => boolean, priority = 0): void {
  const ref = useRef(handler);
  ref.current = handler;
  useEffect(() => {
    if (!active) return;
    return registerEscape(() => ref.current(), priority);
  }, [active, priority]);
}
