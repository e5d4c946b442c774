// The window sizes of the broadcast page: entering gives the streaming software a 16:9 window to
// capture; leaving hands the window back at the size the other pages are laid out for.

import { controlWindow, isDesktopShell } from "../bridge/backendBridge";

export const ENTRY_SIZE = { width: 1600, height: 900 } as const;
export const EXIT_SIZE = { width: 1280, height: 860 } as const;

/** Out of full screen, framed, 1600 × 900 and centred; a plain browser window is asked to resize. */
export function applyEntrySize(): Promise<void> {
  if (!isDesktopShell()) {
    try {
      window.resizeTo(ENTRY_SIZE.width, ENTRY_SIZE.height);
    } catch {
      // a browser that keeps its tab's size refuses quietly
    }
    return Promise.resolve();
  }
  return controlWindow({ leaveFullscreen: true, decorations: true, size: ENTRY_SIZE, center: true });
}

export function applyExitSize(): Promise<void> {
  return controlWindow({ decorations: true, size: EXIT_SIZE, center: true });
}
