import { shellGlobal } from "./shellGlobal";

export function isVisible(): Promise<boolean> {
  return shellGlobal().window.isVisible();
}

export function onFocusChanged(handler: (focused: boolean) => void): Promise<() => void> {
  return shellGlobal().window.onFocusChanged(handler);
}
