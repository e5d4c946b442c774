// The application version the pages show and report: the built-in newest release version until the
// native side answers, then the native side's own. Asked once per page load; every reader shares it.
import { useEffect, useSyncExternalStore } from "react";
import { getAppVersion } from "../bridge/backendBridge";
import { builtInReleaseVersion } from "./releaseNotes";

let reported: string | null = null;
let asking: Promise<string | null> | null = null;
const listeners = new Set<() => void>();

/** The version to show: the native side's once known, else the built-in newest release. */
export function appVersion(): string | null {
  return reported ?? builtInReleaseVersion();
}

/** Asks the native side once; later calls share the first answer (null outside the shell or on a failure). */
export function loadAppVersion(): Promise<string | null> {
  if (!asking) {
    asking = getAppVersion().then(
      (v) => {
        if (v) {
          reported = v;
          for (const l of [...listeners]) l();
        }
        return reported;
      },
      () => null,
    );
  }
  return asking;
}

function subscribe(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

/** The shown version, updated when the native side answers. */
export function useAppVersion(): string | null {
  const version = useSyncExternalStore(subscribe, appVersion, appVersion);
  useEffect(() => {
    void loadAppVersion();
  }, []);
  return version;
}

/** Forgets the answer (tests). */
export function resetAppVersion(): void {
  reported = null;
  asking = null;
}
