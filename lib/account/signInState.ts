// The sign-in as the settings page and the frame see it, re-read on every change.
import { useSyncExternalStore } from "react";
import { cachedIsAnonymous, cachedSignedIn, cachedUserId, subscribeCachedSignIn } from "./authClient";
import { isDataServiceConfigured } from "../service/client";

export interface SignInState {
  state: "unknown" | "signedIn" | "signedOut";
  realAccount: boolean;
  anonymous: boolean;
  userId: string | null;
}

const UNKNOWN: SignInState = { state: "unknown", realAccount: false, anonymous: false, userId: null };
// Without a data service nobody can sign in: the answer is known at once.
const NO_SERVICE: SignInState = { state: "signedOut", realAccount: false, anonymous: false, userId: null };
let last: SignInState = UNKNOWN;

function snapshot(): SignInState {
  if (!isDataServiceConfigured()) return NO_SERVICE;
  const signedIn = cachedSignedIn();
  const next: SignInState =
    signedIn === null
      ? UNKNOWN
      : {
          state: signedIn ? "signedIn" : "signedOut",
          anonymous: signedIn && cachedIsAnonymous() === true,
          realAccount: signedIn && cachedIsAnonymous() === false,
          userId: cachedUserId(),
        };
  // One object per distinct state, so the hook does not re-render for nothing.
  if (
    next.state !== last.state ||
    next.anonymous !== last.anonymous ||
    next.realAccount !== last.realAccount ||
    next.userId !== last.userId
  ) {
    last = next;
  }
  return last;
}

export function useSignInState(): SignInState {
  return useSyncExternalStore(subscribeCachedSignIn, snapshot, snapshot);
}
