import { shellGlobal, type ShellEvent } from "./shellGlobal";

export function listen(event: string, handler: (e: ShellEvent) => void): Promise<() => void> {
  return shellGlobal().listen(event, handler);
}
