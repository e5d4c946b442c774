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
import type { CSSProperties } from "react";
import { currentGameId } from "../../lib/game/gameBuild";
import { DEFAULT_LAYOUT, LAYOUT_KEY, STAGE_H, STAGE_W, stageGeometry } from "../../lib/broadcast/layout";
import { box, CommentArea, GameArea } from "../../lib/broadcast/StageAreas";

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
 * Words in wide letters become empty room of the page font's width for them (with `wrap`, a room
 * for each letter, for texts that break across lines): the shell's first paint shows no empty boxes
 * and looks for no face that has them, and the mount draws them where the shell kept room.
 */
export function pictureOf(html: string, { wrap = false } = {}): string {
  // With `wrap`, a zero-width space gives each room a line of the text's own metrics, so a button or
  // a line of such rooms alone keeps its height.
  const room = (text: string) => `<span class="trvl-shell-word" style="width:${wideTextWidth(text)}em">${wrap ? "\u200b" : ""}</span>`;
  return (
    html
      .replace(WIDE_TEXT, (_, text: string) => {
        const [, lead, words, trail] = /^(\s*)(.*?)(\s*)$/su.exec(text)!;
        // With `wrap`, a room for each letter, so a text breaks across lines where the page's does.
        return `>${lead}${wrap ? [...words].map(room).join("") : room(words)}${trail}<`;
      })
      // React hoists a preload of the logo; the document's own head has it.
      .replace(/<link [^>]*>/g, "")
      .replace(/<a class="trvl-namechip"[^>]*>.*?<\/a>/g, "")
      .replace(/ (?:data-testid|data-discover|title|aria-[a-z]+|href|tabindex|role)="[^"]*"/g, "")
      .replace(/<button /g, '<button tabindex="-1" ')
  );
}

/**
 * The broadcast page's stage as a fresh load with the default layout draws it before its sheets are
 * in: the empty areas for the game picture and the chat with their guides, the dock, and the bands
 * of the header and the cards column, empty. It is placed on the window by the document's own
 * script (`broadcastShellFit`), which also takes it away when the player keeps a layout of their own.
 */
export async function broadcastShell(lang: Lang): Promise<string> {
  await loadTexts(lang);
  setStaticRenderLang(lang);
  const geo = stageGeometry(DEFAULT_LAYOUT);
  const html = renderToStaticMarkup(
    <StaticRouter location="/broadcast">
      <main className={`bc-page${currentGameId() === "sf6" ? " is-sf6" : ""}`}>
        <div className="bc-stage" style={{ "--bc-text": String(DEFAULT_LAYOUT.textScale) } as CSSProperties}>
          <section className="bc-header" style={box(geo.header)} />
          <GameArea rect={geo.game} normalHref="/sheet" onEdit={() => {}} />
          {geo.cards ? <section className="bc-cards" style={box(geo.cards)} /> : null}
          {geo.comment ? <CommentArea rect={geo.comment} /> : null}
        </div>
      </main>
    </StaticRouter>,
  );
  return pictureOf(html, { wrap: true });
}

/**
 * The script that follows the broadcast stage's shell: the stage scaled and centred in the window as
 * the page does it (`stageFit`), or the shell gone when a layout other than the default is kept.
 */
export function broadcastShellFit(): string {
  const kept = JSON.stringify(JSON.stringify(DEFAULT_LAYOUT));
  return (
    `(function(){var q=document.querySelectorAll(".trvl-shell .bc-stage"),i;` +
    `try{var t=localStorage.getItem(${JSON.stringify(LAYOUT_KEY)});if(t!==null&&t!==${kept}){` +
    `for(i=0;i<q.length;i++)q[i].closest(".trvl-shell").remove();return}}catch(e){}` +
    `var w=innerWidth,h=innerHeight,s=Math.max(0,Math.min(w/${STAGE_W},h/${STAGE_H}));` +
    `for(i=0;i<q.length;i++)q[i].style.transform="translate("+(w-${STAGE_W}*s)/2+"px, "+(h-${STAGE_H}*s)/2+"px) scale("+s+")"})()`
  );
}
