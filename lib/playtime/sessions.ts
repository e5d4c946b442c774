// The play sessions the pages keep: the local record (owned by the store's records module), the
// running session as the last pull saw it, and the hook every playtime view reads them through.
import { useSyncExternalStore } from "react";
import { DEMO_PLAYTIME_EVENT } from "../bridge/windowEvents";
import { K } from "../store/keys";
import { readList, subscribeStore } from "../store/localStore";
import { mergePlaySessions, readPlaySessions } from "../store/records";
import { mergeRunning, type PlaySession, type RunningSession } from "./stats";

export type { PlaySession, RunningSession } from "./stats";


let running: RunningSession | null = null;
const runningSubs = new Set<() => void>();

export function runningSession(): RunningSession | null {
  return running;
}

/** Replaces the running session; subscribers hear of it only when s, l or the truth of m changed. */
export function setRunningSession(next: RunningSession | null): void {
  const same =
    (next === null && running === null) ||
    (next !== null && running !== null && next.s === running.s && next.l === running.l && !!next.m === !!running.m);
  if (same) return;
  running = next ? { s: next.s, l: next.l, m: !!next.m } : null;
  for (const cb of [...runningSubs]) cb();
}

export function subscribeRunningSession(cb: () => void): () => void {
  runningSubs.add(cb);
  return () => {
    runningSubs.delete(cb);
  };
}

export const readLocalSessions = readPlaySessions;
/** Merges into the local record; true when it changed. Throws when the record could not be written. */
export const mergeLocalSessions = mergePlaySessions;

export interface SessionsView {
  sessions: PlaySession[];
  running: RunningSession | null;
}

let demoRevision = 0;
let snapshot: { raw: unknown; running: RunningSession | null; demo: number; view: SessionsView } | null = null;

function readView(): SessionsView {
  const raw = readList(K.playtime);
  if (snapshot && snapshot.raw === raw && snapshot.running === running && snapshot.demo === demoRevision) return snapshot.view;
  const view = { sessions: mergeRunning(readPlaySessions(), running), running };
  snapshot = { raw, running, demo: demoRevision, view };
  return view;
}

function subscribeSessions(cb: () => void): () => void {
  const offStore = subscribeStore(cb);
  const offRunning = subscribeRunningSession(cb);
  const onDemo = () => {
    demoRevision++;
    cb();
  };
  if (typeof window !== "undefined") window.addEventListener(DEMO_PLAYTIME_EVENT, onDemo);
  return () => {
    offStore();
    offRunning();
    if (typeof window !== "undefined") window.removeEventListener(DEMO_PLAYTIME_EVENT, onDemo);
  };
}

const EMPTY: SessionsView = { sessions: [], running: null };

/** The views' session list (stored sessions with the running one merged in) and the running session. */
export function usePlaySessions(): SessionsView {
  return useSyncExternalStore(subscribeSessions, readView, () => EMPTY);
}

/** The same list outside React. */
export function currentPlaySessions(): PlaySession[] {
  return readView().sessions;
}
