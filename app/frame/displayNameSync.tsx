// Mirrors the display name between the two game windows through the shared store (one-app mode).
import { useEffect } from "react";
import { isOneApp } from "../../lib/bridge/sharedStore";
import { isDesktopShell } from "../../lib/bridge/backendBridge";
import { startDisplayNameMirror } from "../../lib/account/displayNameMirror";
import { followSharedSignIn, trackAuthUser } from "../../lib/account/authClient";

export { DISPLAY_NAME_KEY } from "../../lib/account/displayNameMirror";

export function DisplayNameSync() {
  useEffect(() => {
    if (!isOneApp() || !isDesktopShell()) return;
    const stopAuth = trackAuthUser();
    const stopMirror = startDisplayNameMirror(followSharedSignIn);
    return () => {
      stopMirror();
      stopAuth();
    };
  }, []);
  return null;
}
