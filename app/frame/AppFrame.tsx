// The document frame every route renders into, with the components mounted once for the run.
import { Suspense, useEffect, useLayoutEffect, useState, type ComponentType, type ReactNode } from "react";
import { Route, Routes, useLocation } from "react-router";
import { DisplayNameSync } from "./displayNameSync";
import { GlobalKeys } from "../../lib/frame/globalKeys";
import { DocumentLang } from "../../lib/frame/documentLang";
import { AppHeader } from "./headerParts";
import { headerWidthFor } from "../../lib/frame/headerRoutes";
import { HowToGuide, GuideAutoOpen } from "./HowToGuide";
import { OPEN_GUIDE_EVENT } from "../../lib/bridge/windowEvents";
import { NavHistoryInstaller } from "../../lib/frame/navHistory";
import { ResidencySync } from "../../lib/frame/residency";
import { LastRouteRecorder, ReloadScrollRestorer, ScrollToTop } from "../../lib/frame/routeEffects";
import { ToastHost } from "../../lib/frame/toast";
import { trackEvent } from "../../lib/telemetry/analytics";
import { FocusDock } from "../../lib/sheetpage/focus/FocusDock";
import { ErrorReporter, NoteCapHost, ScreenViewReporter, StartupAnalytics } from "../../lib/telemetry/TelemetryHosts";
import "../../lib/frame/frame.css";

export interface FrameRoute {
  path: string;
  Page: ComponentType;
}

/** Renders its children only after the first layout pass, so nothing of the frame is exported statically. */
function ClientOnly({ children }: { children: ReactNode }) {
  const [ready, setReady] = useState(false);
  useLayoutEffect(() => setReady(true), []);
  return ready ? <>{children}</> : null;
}

type LaterHostsModule = typeof import("./laterHosts");

/**
 * The hosts that draw nothing in the first render (./laterHosts): their chunk is asked for once the
 * first render is committed, and they mount as it comes in. (Not through Suspense: a boundary that
 * waited reveals its content on a timer, which a page whose timers are held never runs.)
 */
function useLaterHosts(): LaterHostsModule | null {
  const [hosts, setHosts] = useState<LaterHostsModule | null>(null);
  useEffect(() => {
    let live = true;
    void import("./laterHosts").then((m) => {
      if (live) setHosts(m);
    });
    return () => {
      live = false;
    };
  }, []);
  return hosts;
}

function FramedRoutes({ routes, NotFound }: { routes: FrameRoute[]; NotFound: ComponentType }) {
  const { pathname } = useLocation();
  const [guide, setGuide] = useState<"closed" | "button" | "auto">("closed");
  useEffect(() => {
    setGuide("closed");
  }, [pathname]);
  useEffect(() => {
    const open = () => setGuide("button");
    window.addEventListener(OPEN_GUIDE_EVENT, open);
    return () => window.removeEventListener(OPEN_GUIDE_EVENT, open);
  }, []);
  const width = headerWidthFor(pathname);
  const later = useLaterHosts();
  return (
    <>
      <ScrollToTop />
      {width !== null ? <AppHeader maxWidth={width} onOpenGuide={() => setGuide("button")} /> : null}
      {/* Pages load as their own chunks: nothing shows in the page's place until its chunk is in. */}
      <Suspense fallback={null}>
        <Routes>
          {routes.map(({ path, Page }) => (
            <Route key={path} path={path} element={<Page />} />
          ))}
          <Route path="*" element={<NotFound />} />
        </Routes>
      </Suspense>
      <LastRouteRecorder />
      <ScreenViewReporter />
      <ReloadScrollRestorer />
      {later ? <later.EarlierHosts /> : null}
      <GuideAutoOpen onOpen={() => setGuide("auto")} />
      {guide !== "closed" ? <HowToGuide asNotice={guide === "auto"} onClose={() => setGuide("closed")} /> : null}
      <StartupAnalytics />
      <NoteCapHost />
      {later ? <later.LaterHosts /> : null}
      <FocusDock />
      <ToastHost />
    </>
  );
}

export function AppFrame({ routes, NotFound }: { routes: FrameRoute[]; NotFound: ComponentType }) {
  return (
    <>
      <ErrorReporter />
      <DocumentLang />
      <GlobalKeys />
      <NavHistoryInstaller />
      <ResidencySync report={trackEvent} />
      <DisplayNameSync />
      <ClientOnly>
        <FramedRoutes routes={routes} NotFound={NotFound} />
      </ClientOnly>
    </>
  );
}
