// A part of the frame that no page draws at its first render (a panel that opens on a click, a
// dialog): its module is a chunk of its own, fetched once the part is first wanted or once the page
// is idle after its first render, so the first render evaluates none of it. Whatever must run from
// the page's start (timers, listeners) stays with the host that shows the part, not in the part.

import { useEffect, useState } from "react";

export interface LaterPart<M> {
  /** Fetches the module once; a failed fetch is tried again on the next call. */
  load(): Promise<M>;
  /** The module, once it is in. */
  loaded(): M | null;
}

export function laterPart<M>(importer: () => Promise<M>): LaterPart<M> {
  let mod: M | null = null;
  let loading: Promise<M> | null = null;
  return {
    load: () =>
      (loading ??= importer().then(
        (m) => (mod = m),
        (e: unknown) => {
          loading = null;
          throw e;
        },
      )),
    loaded: () => mod,
  };
}

/**
 * The part's module while `wanted` (null until it is in; wanted again, a failed fetch is retried).
 * The module comes in with a plain state update, not a suspended render, so what it draws shows as
 * soon as it is in. Not wanted yet, the module is fetched once the page is idle after its first
 * render, so a click finds it in.
 */
export function useLaterPart<M>(part: LaterPart<M>, wanted: boolean): M | null {
  const [mod, setMod] = useState<M | null>(part.loaded);
  useEffect(() => {
    if (mod) return;
    let live = true;
    const take = () =>
      void part.load().then(
        (m) => live && setMod(() => m),
        () => {},
      );
    if (wanted) {
      take();
      return () => {
        live = false;
      };
    }
    if (typeof requestIdleCallback === "function") {
      const id = requestIdleCallback(take, { timeout: 2000 });
      return () => {
        live = false;
        cancelIdleCallback(id);
      };
    }
    const id = setTimeout(take, 200);
    return () => {
      live = false;
      clearTimeout(id);
    };
  }, [part, mod, wanted]);
  return mod;
}
