// The document frame every route renders into, with the components mounted once for the run.
import { Suspense, useEffect, useLayoutEffect, useState, type ComponentType, type ReactNode } from "react";
import { Route, Routes, useLocation } from "react-router";
import { isOneApp } from "../bridge/sharedStore";
import { currentGameId } from "../game/gameBuild";
import { MatchSessionTracker } from "../matchlog/MatchSessionTracker";
import { ResultsRefresher, TekkenIdNotice } from "../standins/linksStandin";
import { PlaytimeSync } from "../standins/playtimeStandin";
import { runFrameRepairs } from "../store/repair";
import { ScanListener } from "../standins/scanStandin";
import { DisplayNameSync } from "./displayNameSync";
import { GlobalKeys } from "./globalKeys";
import { HeaderBar } from "./Header";
import { headerWidthFor } from "./headerRoutes";
import { HowToGuide, GuideAutoOpen } from "./HowToGuide";
import { NavHistoryInstaller } from "./navHistory";
import { OnboardingDialog } from "./OnboardingDialog";
import { ResidencyIntroNotice, ResidencySync } from "./residency";
import { LastRouteRecorder, ReloadScrollRestorer, ScrollToTop } from "./routeEffects";
import { ToastHost } from "./toast";
import { LoginGate } from "../account/LoginGate";
import { CloudSyncHost } from "../cloud/CloudSyncHost";
import { FeedbackHost } from "../telemetry/feedback";
import { FocusDock } from "../sheetpage/focus/FocusDock";
import { ErrorReporter, NoteCapHost, ScreenViewReporter, StartupAnalytics } from "../telemetry/TelemetryHosts";
import { UpdatePrompt } from "../update/UpdatePrompt";
import { WhatsNew } from "../update/WhatsNew";
import "./frame.css";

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
    void runFrameRepairs();
  }, []);
  return null;
}

/** The update prompt and what's-new show in the SF6 build only when it runs inside the one-app shell. */
export function OneAppGate({ children }: { children: ReactNode }) {
  return currentGameId() === "tekken8" || isOneApp() ? <>{children}</> : null;
}

function FramedRoutes({ routes, NotFound }: { routes: FrameRoute[]; NotFound: ComponentType }) {
  const { pathname } = useLocation();
  const [guide, setGuide] = useState<"closed" | "button" | "auto">("closed");
  useEffect(() => {
    setGuide("closed");
  }, [pathname]);
  const width = headerWidthFor(pathname);
  return (
    <>
      <ScrollToTop />
      {width !== null ? <HeaderBar maxWidth={width} onOpenGuide={() => setGuide("button")} /> : null}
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
      <ResultsRefresher />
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
      <CloudSyncHost />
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
      <GlobalKeys />
      <NavHistoryInstaller />
      <ResidencySync />
      <DisplayNameSync />
      <ClientOnly>
        <FramedRoutes routes={routes} NotFound={NotFound} />
      </ClientOnly>
    </>
  );
}
