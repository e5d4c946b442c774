// The cloud sync as the header, the guide and the notices read it: one small view whose `since`
// is when its status last changed.
import { serviceConfigured } from "../account/dataClient";
import { nowMs } from "../store/localStore";
import { getSyncState, subscribeSyncState, syncInitialised, type SyncState } from "./cloudSync";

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

/** The same object while nothing it shows has changed, so it can be a store snapshot. */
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
