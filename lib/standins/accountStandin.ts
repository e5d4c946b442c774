// Stand-ins for the sign-in module: without a configured data service there is no session to follow.
export function followSharedSignIn(_key: string): void {
  // the other window's sign-in is adopted once accounts exist
}

export function trackAuthUser(): () => void {
  return () => {};
}
