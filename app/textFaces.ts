import type { Lang } from "../lib/texts/texts";

/**
 * The page font's family each language's texts are drawn in, where the first render waits for the
 * font's pieces that the texts use (app/main.tsx); the build asks for those pieces beside the
 * scripts (scripts/build-pages.mjs). English is drawn in faces every machine has.
 */
export const TEXT_FACES: Partial<Record<Lang, string>> = { ja: "Noto Sans JP Variable", ko: "Noto Sans KR Variable" };
