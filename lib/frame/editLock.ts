// Counts the components that are editing; while any is, keyboard back is refused.
import { useEffect } from "react";

let editors = 0;

export function isEditing(): boolean {
  return editors > 0;
}

export function useEditLock(active: boolean): void {
  useEffect(() => {
    if (!active) return;
    editors++;
    return () => {
      editors = Math.max(0, editors - 1);
    };
  }, [active]);
}
