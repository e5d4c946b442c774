// The frame as it first appears, as static markup for the exported documents (scripts/build-pages.mjs
// renders it at build time): the header of a route exactly as the mounted frame draws it on a fresh
// load, so the document paints the frame while the scripts are still on their way, and the mount,
// which replaces it, lands on the same boxes. Only the build loads this module.
import { renderToStaticMarkup } from "react-dom/server";
import { StaticRouter } from "react-router";
import { headerWidthFor } from "../../lib/frame/headerRoutes";
import { loadTexts, type Lang } from "../../lib/texts/texts";
import { setStaticRenderLang } from "../../lib/texts/useTexts";
import { AppHeader } from "./headerParts";

export type ShellHost = "web" | "app";

// The stored choice that keeps the header of the sheet page shown (lib/frame/Header.tsx).
const SHEET_HEADER_PINNED = "toravel.sheetHeaderPinned.v1";

/**
 * The header of `path` in `lang` as a fresh load mounts it, or "" for a path without one. `host`
 * "app" is the desktop window, whose header has the game switch; `pinned`, the sheet page's header
 * kept shown. What a fresh load cannot know (the player's name) is left out; what only decorates
 * live controls (titles, labels for screen readers, test ids, addresses) is dropped, and nothing
 * in it takes focus: the shell is a picture.
 */
export async function headerShell(path: string, lang: Lang, host: ShellHost, pinned = false): Promise<string> {
  const width = headerWidthFor(path);
  if (width === null) return "";
  await loadTexts(lang);
  setStaticRenderLang(lang);
  const g = globalThis as { window?: unknown; localStorage?: unknown };
  const hadWindow = "window" in g;
  const hadStorage = "localStorage" in g;
  // The one-app flag is what the desktop shell sets on its window before any script of the page.
  if (host === "app" && !hadWindow) g.window = { __TORAVEL_ONE_APP__: true };
  if (pinned && !hadStorage) g.localStorage = { getItem: (key: string) => (key === SHEET_HEADER_PINNED ? "1" : null) };
  let html: string;
  try {
    html = renderToStaticMarkup(
      <StaticRouter location={path}>
        <AppHeader maxWidth={width} onOpenGuide={() => {}} />
      </StaticRouter>,
    );
  } finally {
    if (host === "app" && !hadWindow) delete g.window;
    if (pinned && !hadStorage) delete g.localStorage;
  }
  return pictureOf(html);
}

// Letters a local face cannot be counted on to have (kana, CJK ideographs, hangul, full-width forms):
// the page font brings them, and until it has, a machine without CJK faces would draw empty boxes.
const WIDE = /[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef]/u;
const WIDE_TEXT = />([^<]*[\u1100-\u11ff\u2e80-\u9fff\uac00-\ud7af\uf900-\ufaff\ufe30-\ufe4f\uff00-\uffef][^<]*)</gu;

/**
 * A text of such letters as the page fonts set it, in em: a hangul syllable 0.92 em (Noto Sans KR),
 * any other of them a full em, a space 0.224 em, anything else about half an em.
 */
export function wideTextWidth(text: string): number {
  let em = 0;
  for (const ch of text) em += /[\uac00-\ud7af]/u.test(ch) ? 0.92 : WIDE.test(ch) ? 1 : ch === " " ? 0.224 : 0.55;
  return Math.round(em * 1000) / 1000;
}

/**
 * Markup of live controls made a still picture of them: same elements and classes, nothing to reach.
 * Words in wide letters become empty room of the page font's width for them: the shell's first paint
 * shows no empty boxes and looks for no face that has them, and the mount draws them where the shell
 * kept room.
 */
export function pictureOf(html: string): string {
  return (
    html
      .replace(WIDE_TEXT, (_, text: string) => {
        const [, lead, words, trail] = /^(\s*)(.*?)(\s*)$/su.exec(text)!;
        return `>${lead}<span class="trvl-shell-word" style="width:${wideTextWidth(words)}em"></span>${trail}<`;
      })
      // React hoists a preload of the logo; the document's own head has it.
      .replace(/<link [^>]*>/g, "")
      .replace(/<a class="trvl-namechip"[^>]*>.*?<\/a>/g, "")
      .replace(/ (?:data-testid|data-discover|title|aria-[a-z]+|href|tabindex|role)="[^"]*"/g, "")
      .replace(/<button /g, '<button tabindex="-1" ')
  );
}
