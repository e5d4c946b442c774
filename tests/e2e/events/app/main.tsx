// A test-only application: the real frame and routes, with the maker's web API pointed at a
// loopback server before the frame mounts, and a page holding the home page's two event sections.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { BrowserRouter } from "react-router";
import { AppFrame } from "../../../../app/frame/AppFrame";
import { routes } from "../../../../app/routes";
import NotFoundPage from "../../../../app/not-found";
import { TopEvents } from "../../../../lib/eventpages/TopEvents";
import { HomeLiveStreams } from "../../../../lib/eventpages/StreamsPanel";
import { useUpcomingEvents } from "../../../../lib/events/eventsRuntime";
import { useLiveStreams } from "../../../../lib/streams/useLiveStreams";
import { configureWebApiForTests } from "../../../../lib/webapi/webApi";
import "../../../../app/global.css";
import { currentLang, loadTexts } from "../../../../lib/texts/texts";

const base = localStorage.getItem("evkit.webapi");
if (base) configureWebApiForTests({ base });

function HomeSections() {
  const upcoming = useUpcomingEvents();
  const streams = useLiveStreams();
  return (
    <main style={{ maxWidth: 1080, margin: "20px auto", padding: "0 16px", display: "flex", flexDirection: "column", gap: 24 }} data-testid="kit-home">
      <section>
        <h2 style={{ fontSize: 15 }}>events</h2>
        <TopEvents upcoming={upcoming} streams={streams} />
      </section>
      <HomeLiveStreams />
    </main>
  );
}

const kitRoutes = [...routes, { path: "/kit-home", Page: HomeSections }];

const root = document.getElementById("root");
if (root) {
  void loadTexts(currentLang()).then(() =>
    createRoot(root).render(
      <StrictMode>
        <BrowserRouter>
          <AppFrame routes={kitRoutes} NotFound={NotFoundPage} />
        </BrowserRouter>
      </StrictMode>,
    ),
  );
}
