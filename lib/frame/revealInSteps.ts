// Long lists drawn in steps: the first screenful with the page, the rest a chunk at a time while
// the page is idle, so the page is on screen before hundreds of items are built. The items keep
// their order in the page (the keyboard and find-in-page meet them in list order), and every item
// is in the page a few idle moments after the first draw.
import { startTransition, useEffect, useState } from "react";

type IdleHandle = number | ReturnType<typeof setTimeout>;

function whenIdle(run: () => void): () => void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    const h = window.requestIdleCallback(run, { timeout: 250 });
    return () => window.cancelIdleCallback(h);
  }
  // Engines without idle callbacks: the next task after a frame.
  const h: IdleHandle = setTimeout(run, 16);
  return () => clearTimeout(h);
}

/**
 * How many of `total` items to draw now: `first` at once, `step` more on each idle moment after,
 * until all are drawn. Once all were drawn, a list that grows is drawn whole.
 */
export function useRevealCount(total: number, first: number, step: number = first): number {
  // Infinity once every item was drawn: items added later are drawn with the next render. An empty
  // list at the start (its records not read yet) is drawn in steps once they are.
  const [count, setCount] = useState(() => (total > 0 && total <= first ? Infinity : first));
  useEffect(() => {
    if (count >= total) {
      if (total > 0 && count !== Infinity) setCount(Infinity);
      return;
    }
    // Each step renders as a transition: in short slices that give way to input, frames and other
    // tasks, not as one long task that holds the page drawn so far.
    return whenIdle(() => startTransition(() => setCount((c) => (c + step >= total ? Infinity : c + step))));
  }, [count, total, step]);
  return Math.min(count, total);
}
