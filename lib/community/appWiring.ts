// The community layer as the app starts it: who owns the local data and whether rows may be written
// come from the account sync, failure reports, usage events and the note-cap dialog from the
// telemetry layer, and the link-conflict retry of sign-in erases contributions through this layer.
// Tests configure the layer themselves.
import { setContributionEraser } from "../account/authClient";
import { communityWriteAllowed, localDataOwnedByOther, subscribeSyncState } from "../cloud/cloudSync";
import { trackEvent } from "../telemetry/analytics";
import { reportsAllowed, reportVersion, sendReport } from "../telemetry/feedbackEndpoint";
import { signalNoteCap } from "../telemetry/TelemetryHosts";
import { startCommunitySharing as startUploader } from "./contribution";
import { clearAllContrib } from "./dataLayer";
import { configureCommunity } from "./env";
import { onNoteCapReached } from "./uploader";

export function wireCommunity(): void {
  configureCommunity({
    ownsLocalData: (userId) => !localDataOwnedByOther(userId),
    writeAllowed: communityWriteAllowed,
    onSyncStateChange: (cb) => subscribeSyncState(() => cb()),
    // An automatic report: only where the endpoint is set and the user has not opted out of reports.
    feedbackConfigured: reportsAllowed,
    report: (message, meta) => sendReport(message, meta),
    track: (name) => trackEvent(name),
    version: reportVersion,
  });
  onNoteCapReached(signalNoteCap);
  // The anonymous user is still signed in when the retry erases, so the current sign-in is the one cleared.
  setContributionEraser(clearAllContrib);
}

let wired = false;
/** Wires the layer once, then starts the uploader (sign-in changes, the online event). */
export function startCommunitySharing(): void {
  if (!wired) {
    wired = true;
    wireCommunity();
  }
  startUploader();
}
