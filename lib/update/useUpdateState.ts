import { useSyncExternalStore } from "react";
import { updateState, type PendingUpdate } from "./updateState";

export function usePendingUpdate(): PendingUpdate | null {
  return useSyncExternalStore(updateState.subscribe, updateState.pending, () => null);
}

export function useUpdateDialogOpen(): boolean {
  return useSyncExternalStore(updateState.subscribe, updateState.isOpen, () => false);
}
