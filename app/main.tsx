import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "./frame/AppFrame";
import { preloadRoute, routes } from "./routes";
import NotFoundPage from "./not-found";
import "./global.css";

const root = document.getElementById("root");
if (root) {
  // The page of the address is fetched first, so the first render shows it without a fallback.
  void preloadRoute(location.pathname).then(() => {
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={routes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    );
  });
}
