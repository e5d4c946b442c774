// Reading a move key: which character it belongs to and what the command part is.
import type { WavuId } from "./types";

const JACK = "Jack-8-";

/** The text before the first hyphen; `Jack-8` for keys beginning `Jack-8-`. */
export function characterPartOfKey(key: WavuId): string {
  if (key.startsWith(JACK)) return "Jack-8";
  const i = key.indexOf("-");
  return i < 0 ? key : key.slice(0, i);
}

/** Wiki names longest first, so `Devil Jin` is tried before `Jin` and `Leroy` before `Lee`. */
export function longestFirst<T extends { wavuName?: string }>(entries: readonly T[]): T[] {
  return entries
    .filter((e) => typeof e.wavuName === "string" && e.wavuName !== "")
    .slice()
    .sort((a, b) => (b.wavuName as string).length - (a.wavuName as string).length);
}

/** The entry whose wiki name equals the key or is followed in it by a hyphen; entries sorted longest first. */
export function entryOfKey<T extends { wavuName?: string }>(sorted: readonly T[], key: WavuId): T | null {
  for (const e of sorted) {
    const name = e.wavuName as string;
    if (key === name || (key.startsWith(name) && key.charAt(name.length) === "-")) return e;
  }
  return null;
}
