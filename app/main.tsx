import "./recordKinds";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "./frame/AppFrame";
import { preloadRoute, routes } from "./routes";
import NotFoundPage from "./not-found";
import { currentLang, loadFirstTexts, textCharacters, type Lang } from "../lib/texts/texts";
import { loadTextFaces } from "../lib/texts/textFaces";
import "./global.css";

/**
 * The exported documents load the main style sheet for print media, so it does not hold the
 * document's first paint (the frame's shell, drawn with rules of its own); it is put on the screen
 * here, before the first render. Settles once it is in, or failed (the page then renders without).
 */
function mainStyles(): Promise<void> {
  const link = document.querySelector<HTMLLinkElement>("link[data-main-styles]");
  if (!link) return Promise.resolve();
  return new Promise((resolve) => {
    const apply = () => {
      link.media = "all";
      resolve();
    };
    if (link.sheet) apply();
    else {
      link.addEventListener("load", apply, { once: true });
      link.addEventListener("error", apply, { once: true });
    }
  });
}

// How long the first render waits at most for the page font's pieces. They come from the program's
// own files and are in within a few frames; on a busy machine that took up to two seconds, and a
// first render before them moved every line of text when they came. The bound is only for a piece
// that never arrives.
const FACE_WAIT_MS = 3000;

/**
 * The page font's pieces (unicode-range subsets) that the language's own texts use, asked for
 * together once the texts are in (the exported documents have asked for the same pieces beside the
 * scripts, so they are usually in by then): a piece that came in after its text was drawn in a fallback face
 * moved every line of it (a machine without a Japanese face has only the page font's). The first
 * render waits for them a short while; later ones arrive before the page's data does.
 */
async function textFaces(lang: Lang): Promise<void> {
  const chars = textCharacters(lang);
  if (!chars) return;
  await Promise.race([loadTextFaces(lang, chars), new Promise<void>((r) => setTimeout(r, FACE_WAIT_MS))]);
}

const root = document.getElementById("root");
if (root) {
  // The page of the address and the chosen language's texts are fetched first, so the first render
  // shows the page in its language without a fallback, and on its style sheet.
  const lang = currentLang();
  // The font pieces are asked for once the style sheet that declares the font is on.
  void Promise.all([preloadRoute(location.pathname), loadFirstTexts(lang), mainStyles()]).then(() => textFaces(lang)).then(() => {
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={routes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    );
  });
}
