// The frame's hosts that draw nothing in a page's first render: they listen for the desktop
// program's events, start the background work (sync, imports) and open their dialogs and docks
// when there is something to show. They load as a chunk of their own once the first render is on
// screen, so the script a page evaluates before it first draws is the frame's header and the page.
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
import { FocusDock } from "../../lib/sheetpage/focus/FocusDock";
import { UpdatePrompt } from "../../lib/update/UpdatePrompt";
import { WhatsNew } from "../../lib/update/WhatsNew";

/** The hosts before the guide in the frame: the scan and import listeners, the notices and dialogs of the start. */
export function EarlierHosts() {
  return (
    <>
      <ScanListener />
      <ResultsImportHost />
      <BattleLogLinkHost />
      <TekkenIdNotice />
      <OneAppGate>
        <UpdatePrompt />
      </OneAppGate>
      <OnboardingDialog />
      <LoginGate />
      <ResidencyIntroNotice />
      <OneAppGate>
        <WhatsNew />
      </OneAppGate>
    </>
  );
}

/** The hosts after the guide: the cloud sync, the feedback dialog and the dock at the bottom. */
export function LaterHosts() {
  return (
    <>
      <CloudSyncHost startSharing={startCommunitySharing} />
      <FeedbackHost />
      <FocusDock />
    </>
  );
}
