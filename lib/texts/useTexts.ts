// Hooks that re-render on every settings change, so a language switch shows at once.
import { useCallback, useSyncExternalStore } from "react";
import { readSettings, subscribeStore as subscribeSettings } from "../store/localStore";
import { currentNotation, lookupText, shownLang, subscribeTexts, type Lang, type Notation } from "./texts";

// A language switch shows once its texts are in.
function subscribeLang(fn: () => void): () => void {
  const offSettings = subscribeSettings(fn);
  const offTexts = subscribeTexts(fn);
  return () => {
    offSettings();
    offTexts();
  };
}

// The language of a render outside the browser (the build's static markup of the frame, one a language).
let staticLang: Lang = "ja";

/** Sets the language a render outside the browser shows; the pages themselves never call it. */
export function setStaticRenderLang(lang: Lang): void {
  staticLang = lang;
}

export function useLang(): Lang {
  return useSyncExternalStore(subscribeLang, () => shownLang(readSettings()), () => staticLang);
}

export function useNotation(): Notation {
  return useSyncExternalStore(subscribeSettings, () => currentNotation(readSettings()), () => "tenkey" as Notation);
}

export function useT(): (key: string) => string {
  const lang = useLang();
  return useCallback((key: string) => lookupText(key, lang), [lang]);
}
