// The shape of the object the desktop shell's init script defines. Only lib/bridge reads it.
export interface ShellEvent {
  event: string;
  payload: unknown;
}

export interface ShellUpdate {
  version: string;
  currentVersion: string;
  downloadAndInstall(onEvent: (e: { event: string; data?: { contentLength?: number; chunkLength?: number } }) => void): Promise<void>;
}

export interface ShellGlobal {
  label?: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: ShellEvent) => void): Promise<() => void>;
  window: {
    isVisible(): Promise<boolean>;
    onFocusChanged(handler: (focused: boolean) => void): Promise<() => void>;
  };
  app: { getVersion(): Promise<string> };
  updater: { check(options?: { headers?: Record<string, string> }): Promise<ShellUpdate | null> };
  process: { relaunch(): Promise<void> };
}

declare global {
  interface Window {
    __TORAVEL__?: ShellGlobal;
    __TORAVEL_ONE_APP__?: unknown;
    __TORAVEL_MSIX__?: unknown;
  }
}

export function shellGlobal(): ShellGlobal {
  const g = typeof window === "undefined" ? undefined : window.__TORAVEL__;
  if (!g) throw new Error("desktop shell not available");
  return g;
}
