// Typed seams for services of the pages: the data service, cloud sync, sign-in, analytics and community
// sharing are real modules re-exported here.
import { serviceConfigured } from "../account/dataClient";
import { viewOnlyMode } from "../account/viewOnly";
import { getSyncState, subscribeSyncState, syncInitialised, type SyncState } from "../cloud/cloudSync";
import { nowMs } from "../store/localStore";

export { trackEvent } from "../telemetry/analytics";

/** The hosted data service is configured (community, cloud sync, sign-in). */
export function isDataServiceConfigured(): boolean {
  return serviceConfigured();
}

export interface CloudSyncView {
  resolvedOnce: boolean;
  checking: boolean;
  choosing: boolean;
  status: "ok" | "error" | "pending" | "saving" | "postponed";
  since: number;
}

function statusOf(s: SyncState): CloudSyncView["status"] {
  return s.kind === "error" || s.kind === "pending" || s.kind === "saving" || s.kind === "postponed" ? s.kind : "ok";
}

let view: CloudSyncView | null = null;

/** The header and notices read the sync as one small view; `since` is when its status last changed. */
export function cloudSyncView(): CloudSyncView {
  const s = getSyncState();
  const next = {
    resolvedOnce: !serviceConfigured() || syncInitialised(),
    checking: s.kind === "checking",
    choosing: s.kind === "choose",
    status: statusOf(s),
  };
  if (!view || view.resolvedOnce !== next.resolvedOnce || view.checking !== next.checking || view.choosing !== next.choosing || view.status !== next.status) {
    view = { ...next, since: view && view.status === next.status ? view.since : nowMs() };
  }
  return view;
}

export function subscribeCloudSync(cb: () => void): () => void {
  return subscribeSyncState(() => cb());
}

export function isViewOnlyMode(): boolean {
  return viewOnlyMode();
}

export type { Trouble as SharingTrouble } from "../community/shareStatus";
// The community uploader and its share status live in the community layer.
export { communitySharingState } from "../community/contribution";
export { startCommunitySharing } from "../community/appWiring";
