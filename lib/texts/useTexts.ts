// Hooks that re-render on every settings change, so a language switch shows at once.
import { useCallback, useSyncExternalStore } from "react";
import { readSettings, subscribeStore as subscribeSettings } from "../store/localStore";
import { currentLang, currentNotation, lookupText, type Lang, type Notation } from "./texts";

export function useLang(): Lang {
  return useSyncExternalStore(subscribeSettings, () => currentLang(readSettings()), () => "ja" as Lang);
}

export function useNotation(): Notation {
  return useSyncExternalStore(subscribeSettings, () => currentNotation(readSettings()), () => "tenkey" as Notation);
}

export function useT(): (key: string) => string {
  const lang = useLang();
  return useCallback((key: string) => lookupText(key, lang), [lang]);
}
