// The manual-scan hot key as the settings page captures and shows it: an accelerator is the
// pressed modifiers (Control, Alt, Shift, Super, in that order) and one key, joined by "+".

export const DEFAULT_HOTKEY = "Control+Shift+K";

export interface KeyPress {
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

/** The key part taken from the physical code: A–Z, 0–9 (top row or keypad digits aside) or F1–F12. */
export function acceleratorKey(code: string): string | null {
  let m = /^Key([A-Z])$/.exec(code);
  if (m) return m[1];
  m = /^Digit([0-9])$/.exec(code);
  if (m) return m[1];
  m = /^F([1-9]|1[0-2])$/.exec(code);
  if (m) return `F${m[1]}`;
  return null;
}

/** The accelerator of a key press, or null when a modifier or an allowed key is missing. */
export function acceleratorOf(e: KeyPress): string | null {
  const key = acceleratorKey(e.code);
  const mods: string[] = [];
  if (e.ctrlKey) mods.push("Control");
  if (e.altKey) mods.push("Alt");
  if (e.shiftKey) mods.push("Shift");
  if (e.metaKey) mods.push("Super");
  if (!key || mods.length === 0) return null;
  return [...mods, key].join("+");
}

/** "Control+Super+F5" reads "Ctrl + Cmd + F5". */
export function displayAccelerator(accelerator: string): string {
  return accelerator
    .split("+")
    .filter((p) => p !== "")
    .map((p) => (p === "Control" ? "Ctrl" : p === "Super" ? "Cmd" : p))
    .join(" + ");
}

export function storedHotkey(value: unknown): string {
  return typeof value === "string" && value.trim() ? value : DEFAULT_HOTKEY;
}
