import { shellGlobal, type ShellUpdate } from "./shellGlobal";

export function getVersion(): Promise<string> {
  return shellGlobal().app.getVersion();
}

export function checkUpdate(headers?: Record<string, string>): Promise<ShellUpdate | null> {
  return shellGlobal().updater.check(headers ? { headers } : undefined);
}

export function relaunch(): Promise<void> {
  return shellGlobal().process.relaunch();
}
