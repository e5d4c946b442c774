import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "./frame/AppFrame";
import { preloadRoute, routes } from "./routes";
import NotFoundPage from "./not-found";
import { currentLang, loadTexts } from "../lib/texts/texts";
import "./global.css";

const root = document.getElementById("root");
if (root) {
  // The page of the address and the chosen language's texts are fetched first, so the first render
  // shows the page in its language without a fallback.
  void Promise.all([preloadRoute(location.pathname), loadTexts(currentLang())]).then(() => {
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={routes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    );
  });
}
