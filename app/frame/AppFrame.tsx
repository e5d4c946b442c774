// The document frame every route renders into, with the components mounted once for the run.
import { Suspense, useEffect, useLayoutEffect, useState, type ComponentType, type ReactNode } from "react";
import { Route, Routes, useLocation } from "react-router";
import { MatchSessionTracker } from "../../lib/matchlog/MatchSessionTracker";
import { TekkenIdNotice } from "../../lib/imports/TekkenIdNotice";
import { PlaytimeSync } from "../../lib/playtime/PlaytimeSync";
import { ScanListener } from "../../lib/scan/ScanListener";
import { DisplayNameSync } from "./displayNameSync";
import { startFrameRepairs } from "./frameRepairs";
import { BattleLogLinkHost, ResultsImportHost } from "./importHosts";
import { GlobalKeys } from "../../lib/frame/globalKeys";
import { OneAppGate } from "../../lib/frame/oneAppGate";
import { DocumentLang } from "../../lib/frame/documentLang";
import { AppHeader } from "./headerParts";
import { headerWidthFor } from "../../lib/frame/headerRoutes";
import { HowToGuide, GuideAutoOpen } from "./HowToGuide";
import { OPEN_GUIDE_EVENT } from "../../lib/bridge/windowEvents";
import { NavHistoryInstaller } from "../../lib/frame/navHistory";
import { OnboardingDialog } from "./OnboardingDialog";
import { ResidencyIntroNotice, ResidencySync } from "../../lib/frame/residency";
import { LastRouteRecorder, ReloadScrollRestorer, ScrollToTop } from "../../lib/frame/routeEffects";
import { ToastHost } from "../../lib/frame/toast";
import { trackEvent } from "../../lib/telemetry/analytics";
import { LoginGate } from "../../lib/account/LoginGate";
import { CloudSyncHost } from "../../lib/cloud/CloudSyncHost";
import { startCommunitySharing } from "../../lib/community/appWiring";
import { FeedbackHost } from "../../lib/telemetry/feedback";
import { FocusDock } from "../../lib/sheetpage/focus/FocusDock";
import { ErrorReporter, NoteCapHost, ScreenViewReporter, StartupAnalytics } from "../../lib/telemetry/TelemetryHosts";
import { UpdatePrompt } from "../../lib/update/UpdatePrompt";
import { WhatsNew } from "../../lib/update/WhatsNew";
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

/** The data repairs of older builds, started once per page load. */
function FrameRepairs() {
  useEffect(() => {
    void startFrameRepairs();
  }, []);
  return null;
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
      <ScanListener />
      <MatchSessionTracker />
      <PlaytimeSync />
      <ResultsImportHost />
      <BattleLogLinkHost />
      <TekkenIdNotice />
      <OneAppGate>
        <UpdatePrompt />
      </OneAppGate>
      <FrameRepairs />
      <OnboardingDialog />
      <LoginGate />
      <ResidencyIntroNotice />
      <OneAppGate>
        <WhatsNew />
      </OneAppGate>
      <GuideAutoOpen onOpen={() => setGuide("auto")} />
      {guide !== "closed" ? <HowToGuide asNotice={guide === "auto"} onClose={() => setGuide("closed")} /> : null}
      <CloudSyncHost startSharing={startCommunitySharing} />
      <StartupAnalytics />
      <NoteCapHost />
      <FeedbackHost />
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
