// The frame's hosts a page's first render does without: they listen for the desktop program's
// events, start the background work (match sessions, playtime, data repairs, sync, imports) and
// open their dialogs when there is something to show. They load as a chunk of their own once the
// first render is committed, so the script a page evaluates before it first draws is the frame's
// header, its dock and the page. Their style rules stay in the main style sheet (none of them brings
// a sheet of its own), so the cascade is the same as it was.
import { useEffect } from "react";
import { MatchSessionTracker } from "../../lib/matchlog/MatchSessionTracker";
import { PlaytimeSync } from "../../lib/playtime/PlaytimeSync";
import { startFrameRepairs } from "./frameRepairs";
import { TekkenIdNotice } from "../../lib/imports/TekkenIdNotice";
import { ScanListener } from "../../lib/scan/ScanListener";
import { BattleLogLinkHost, ResultsImportHost } from "./importHosts";
import { OneAppGate } from "../../lib/frame/oneAppGate";
import { OnboardingDialog } from "./OnboardingDialog";
import { ResidencyIntroNotice } from "../../lib/frame/residency";
import { LoginGate } from "../../lib/account/LoginGate";
import { CloudSyncHost } from "../../lib/cloud/CloudSyncHost";
import { startCommunitySharing } from "../../lib/community/appWiring";
import { FeedbackHost } from "../../lib/telemetry/feedback";
import { UpdatePrompt } from "../../lib/update/UpdatePrompt";
import { WhatsNew } from "../../lib/update/WhatsNew";

/** The data repairs of older builds, started once per page load. */
function FrameRepairs() {
  useEffect(() => {
    void startFrameRepairs();
  }, []);
  return null;
}

/** The hosts before the guide in the frame: the listeners, the background work, the notices and dialogs of the start. */
export function EarlierHosts() {
  return (
    <>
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
    </>
  );
}

/** The hosts after the guide: the cloud sync and the feedback dialog. */
export function LaterHosts() {
  return (
    <>
      <CloudSyncHost startSharing={startCommunitySharing} />
      <FeedbackHost />
    </>
  );
}
