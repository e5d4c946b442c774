// Two slots through which the current page hands the header extra tools and a centre element.
import { useSyncExternalStore, type ReactNode } from "react";

function makeSlot() {
  let value: ReactNode = null;
  const subs = new Set<() => void>();
  return {
    set(v: ReactNode) {
      value = v;
      for (const s of [...subs]) s();
    },
    get: () => value,
    subscribe(cb: () => void) {
      subs.add(cb);
      return () => {
        subs.delete(cb);
      };
    },
  };
}

export const headerToolsSlot = makeSlot();
export const headerCentreSlot = makeSlot();

export function useHeaderSlot(slot: ReturnType<typeof makeSlot>): ReactNode {
  return useSyncExternalStore(slot.subscribe, slot.get, slot.get);
}

