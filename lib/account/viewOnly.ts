// View-only mode: with the data service configured and no real account signed in, edits are refused
// and a recent click or key press opens the sign-in gate instead.
import { useSyncExternalStore } from "react";
import { nowMs } from "../store/localStore";
import { cachedIsAnonymous, cachedSignedIn, lastAuthKey, subscribeCachedSignIn } from "./authClient";
import { serviceConfigured } from "./dataClient";

export const GESTURE_WINDOW_MS = 1_500;

let lastGestureAt = -Infinity;
const gateListeners = new Set<() => void>();

export function viewOnlyMode(): boolean {
  if (!serviceConfigured()) return false;
  const signedIn = cachedSignedIn();
  if (signedIn === null) return !(lastAuthKey() ?? "").endsWith(":account");
  return !(signedIn && cachedIsAnonymous() === false);
}

export function noteUserGesture(): void {
  lastGestureAt = nowMs();
}

export function openLoginGate(): void {
  for (const l of [...gateListeners]) l();
}

export function onLoginGateRequest(listener: () => void): () => void {
  gateListeners.add(listener);
  return () => gateListeners.delete(listener);
}

/** True means the edit is refused. */
export function editGuard(): boolean {
  if (!viewOnlyMode()) return false;
  if (nowMs() - lastGestureAt < GESTURE_WINDOW_MS) openLoginGate();
  return true;
}

export function useViewOnly(): boolean {
  return useSyncExternalStore(subscribeCachedSignIn, viewOnlyMode, () => false);
}

export function resetViewOnlyForTests(): void {
  lastGestureAt = -Infinity;
  gateListeners.clear();
}
