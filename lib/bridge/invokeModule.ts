import { shellGlobal } from "./shellGlobal";

export function invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
  return shellGlobal().invoke(cmd, args);
}
