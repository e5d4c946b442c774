// Placeholder until the accounts module lands: no data service configured, so always signed out.
export interface SignInState {
  state: "unknown" | "signedIn" | "signedOut";
  realAccount: boolean;
  anonymous: boolean;
  userId: string | null;
}

const SIGNED_OUT: SignInState = { state: "signedOut", realAccount: false, anonymous: false, userId: null };

export function useSignInState(): SignInState {
  return SIGNED_OUT;
}
