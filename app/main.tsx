import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "./frame/AppFrame";
import { preloadRoute, routes } from "./routes";
import NotFoundPage from "./not-found";
import { currentLang, loadFirstTexts } from "../lib/texts/texts";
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

const root = document.getElementById("root");
if (root) {
  // The page of the address and the chosen language's texts are fetched first, so the first render
  // shows the page in its language without a fallback, and on its style sheet.
  void Promise.all([preloadRoute(location.pathname), loadFirstTexts(currentLang()), mainStyles()]).then(() => {
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={routes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    );
  });
}
