// The community layer as the app starts it: who owns the local data comes from the account sync,
// failure reports and usage events from the telemetry layer. Tests configure the layer themselves.
import { localDataOwnedByOther } from "../cloud/cloudSync";
import { trackEvent } from "../telemetry/analytics";
import { reportsAllowed, reportVersion, sendReport } from "../telemetry/feedbackEndpoint";
import { startCommunitySharing as startUploader } from "./contribution";
import { configureCommunity } from "./env";

export function wireCommunity(): void {
  configureCommunity({
    ownsLocalData: (userId) => !localDataOwnedByOther(userId),
    // An automatic report: only where the endpoint is set and the user has not opted out of reports.
    feedbackConfigured: reportsAllowed,
    report: (message, meta) => sendReport(message, meta),
    track: (name) => trackEvent(name),
    version: reportVersion,
  });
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
