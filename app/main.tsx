import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "../lib/frame/AppFrame";
import { routes } from "./routes";
import NotFoundPage from "./not-found";
// The page fonts ship with the pages: a machine without Japanese or Korean fonts still reads them.
import "@fontsource-variable/noto-sans-jp";
import "@fontsource-variable/noto-sans-kr";
import "./global.css";

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <BrowserRouter>
        <AppFrame routes={routes} NotFound={NotFoundPage} />
      </BrowserRouter>
    </StrictMode>,
  );
}
