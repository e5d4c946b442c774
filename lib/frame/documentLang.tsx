// Keeps the root element's language on the chosen one: screen readers and font selection read it.
import { useEffect } from "react";
import { useLang } from "../texts/useTexts";

export function DocumentLang() {
  const lang = useLang();
  useEffect(() => {
    document.documentElement.lang = lang;
  }, [lang]);
  return null;
}
