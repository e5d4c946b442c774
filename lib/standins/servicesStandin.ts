// Typed stand-ins for services that later parts of the pages provide: each does the least the
// frame relies on, so the frame can mount them now and the real modules can replace them.
// Data service, cloud sync, sign-in and analytics are unconfigured in this build.

/** The hosted data service is configured (community, cloud sync, sign-in). */
export function isDataServiceConfigured(): boolean {
  return false;
}

export interface CloudSyncView {
  resolvedOnce: boolean;
  checking: boolean;
  choosing: boolean;
  status: "ok" | "error" | "pending" | "saving" | "postponed";
  since: number;
}

const syncView: CloudSyncView = { resolvedOnce: true, checking: false, choosing: false, status: "ok", since: 0 };

export function cloudSyncView(): CloudSyncView {
  return syncView;
}

export function subscribeCloudSync(_cb: () => void): () => void {
  return () => {};
}

export function isViewOnlyMode(): boolean {
  return false;
}

export function trackEvent(_name: string, _props?: { source?: string; detail?: string }): void {
  // analytics is off until the telemetry module lands
}

export type { Trouble as SharingTrouble } from "../community/shareStatus";
// The community uploader and its share status live in the community layer.
export { communitySharingState, startCommunitySharing } from "../community/contribution";

/** The built-in newest release version; release notes arrive with the update prompt. */
export function builtInReleaseVersion(): string | null {
  return null;
}

/** Live-streams feed switch: always on in the TEKKEN 8 build. */
export function streamsFeedEnabled(isTekken8: boolean): boolean {
  return isTekken8;
}

export interface LiveStream {
  platform: string;
  videoId: string;
  channelTitle: string;
  viewers: number | null;
  url: string;
}

export function liveStreams(): LiveStream[] {
  return [];
}

export interface EventWithStreams {
  id: string;
  title: string;
  url: string;
  streams: LiveStream[];
}

export function eventsWithStreams(): EventWithStreams[] {
  return [];
}
