import type { Lang } from "./texts";

/**
 * The page font's family each language's texts are drawn in, where the first render waits for the
 * font's pieces that the texts use (app/main.tsx); the build asks for those pieces beside the
 * scripts (scripts/build-pages.mjs). English is drawn in faces every machine has.
 */
export const TEXT_FACES: Partial<Record<Lang, string>> = { ja: "Noto Sans JP Variable", ko: "Noto Sans KR Variable" };

/**
 * Asks for the pieces (unicode-range subsets) of the language's page font that `text` uses; settles
 * once they are in, or failed, or at once where the language has no page font. A piece that comes
 * in after text was laid out in a fallback face lays out every line of that font again.
 */
export function loadTextFaces(lang: Lang, text: string): Promise<void> {
  const family = TEXT_FACES[lang];
  if (!family || !text || typeof document === "undefined" || typeof document.fonts?.load !== "function") return Promise.resolve();
  return document.fonts.load(`16px "${family}"`, text).then(
    () => undefined,
    () => undefined,
  );
}
