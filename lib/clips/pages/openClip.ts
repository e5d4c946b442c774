// Opening a clip, one rule everywhere: inside the desktop shell always the clip side window;
// outside it a post opens the post view, a video the inline player where there is one, else a tab.
import { useSyncExternalStore } from "react";
import { isDesktopShell, openClipPage, openUrl } from "../../bridge/backendBridge";
import { isHttpUrl } from "../../bridge/safeUrl";

export interface OpenableClip {
  platform: string;
  url: string;
  note?: string;
}

let shownPost: OpenableClip | null = null;
const listeners = new Set<() => void>();
const emit = () => listeners.forEach((l) => l());

/** The post on show in the post view, or null. */
export function usePostOnShow(): OpenableClip | null {
  return useSyncExternalStore(
    (cb) => {
      listeners.add(cb);
      return () => listeners.delete(cb);
    },
    () => shownPost,
    () => null,
  );
}

export function closePostView(): void {
  shownPost = null;
  emit();
}

/** Opens a clip; `inline` takes a video outside the shell (the sheet section's player). */
export function openClip(clip: OpenableClip, inline?: () => void): void {
  if (!isHttpUrl(clip.url)) return;
  if (isDesktopShell()) {
    void openClipPage(clip.url);
    return;
  }
  if (clip.platform === "x") {
    shownPost = clip;
    emit();
    return;
  }
  if (inline) inline();
  else void openUrl(clip.url);
}
