// A test-only application: the real frame and routes with the bundled fonts, the maker's web API (and, when
// asked, the usage events and the feedback endpoint) pointed at the test's loopback server (when the test names one) before the frame mounts.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "../../../app/frame/AppFrame";
import { routes } from "../../../app/routes";
import NotFoundPage from "../../../app/not-found";
import { configureWebApiForTests } from "../../../lib/webapi/webApi";
import { configureTelemetryEndpointsForTests } from "../../../lib/telemetry/endpoints";
import "../../../app/global.css";
// This machine has no CJK system fonts; the pinned web fonts make the screenshots readable.
import "@fontsource-variable/noto-sans-jp";
import "@fontsource-variable/noto-sans-kr";
import { currentLang, loadTexts } from "../../../lib/texts/texts";

const fonts = document.createElement("style");
fonts.textContent = `html, body, button, input, textarea { font-family: system-ui, "Noto Sans JP Variable", "Noto Sans KR Variable", sans-serif; }`;
document.head.appendChild(fonts);

const base = localStorage.getItem("pp.webapi");
if (base) configureWebApiForTests({ base });
// Usage events and the feedback endpoint go to the test's servers only when the test asks for them.
const events = localStorage.getItem("pp.telemetry");
const feedback = localStorage.getItem("pp.feedback");
if (events || feedback) configureTelemetryEndpointsForTests({ ...(events ? { webApiBase: events } : {}), ...(feedback ? { feedbackUrl: feedback } : {}) });

void loadTexts(currentLang()).then(() =>
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <BrowserRouter>
        <AppFrame routes={routes} NotFound={NotFoundPage} />
      </BrowserRouter>
    </StrictMode>,
  ),
);
