// The stored notices of the header bell: read, written (120 days kept, then the window event),
// updated after each fetched event list, marked read, and last month's recap notice.
import { useSyncExternalStore } from "react";
import { NOTICES_EVENT } from "../bridge/windowEvents";
import { K } from "../store/keys";
import { nowMs, storeReadText, storeWrite, subscribeStore } from "../store/localStore";
import { markNoticesRead, noticeReads } from "../store/records";
import { currentLang } from "../texts/texts";
import type { EventItem } from "./eventItem";
import { eventsArea, eventsFormat } from "./eventsFeed";
import { eventNoticeStep, markRead, noticesFromValue, sortedNotices, withinKeep, withoutReadEvents, withRecapNotice, type Notice } from "./notices";

function parse(text: string | null): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text);
  } catch {
    return null;
  }
}

export function readNotices(): Notice[] {
  return noticesFromValue(parse(storeReadText(K.notices)));
}

export function writeNotices(list: readonly Notice[], now = nowMs()): void {
  try {
    storeWrite(K.notices, JSON.stringify(withinKeep(list, now)));
  } catch {
    return;
  }
  memo = null;
  if (typeof window !== "undefined") window.dispatchEvent(new Event(NOTICES_EVENT));
}

function readSeen(): string[] | null {
  const v = parse(storeReadText(K.eventsSeen));
  return Array.isArray(v) ? v.filter((x): x is string => typeof x === "string") : null;
}

/** After every fetched event list: records the seen set and updates the event notices. */
export function updateEventNotices(events: readonly EventItem[], now = nowMs()): void {
  const result = eventNoticeStep({
    events,
    previousSeen: readSeen(),
    notices: readNotices(),
    reads: noticeReads(),
    lang: currentLang(),
    area: eventsArea(),
    format: eventsFormat(),
    now,
  });
  try {
    storeWrite(K.eventsSeen, JSON.stringify(result.seen));
  } catch {
    // the next fetch records it
  }
  if (result.changed) writeNotices(result.notices, now);
}

/** Adds last month's recap notice when that month had activity and none exists yet. */
export function checkRecapNotice(hadActivity: (month: string) => boolean, now = nowMs()): void {
  const next = withRecapNotice(readNotices(), now, hadActivity);
  if (next) writeNotices(next, now);
}

/** Marks the named notices (or all) read and records their events as read. */
export function markNoticesReadNow(ids: readonly string[] | "all", now = nowMs()): void {
  const { notices, eventIds } = markRead(readNotices(), ids === "all" ? "all" : new Set(ids), now);
  writeNotices(notices, now);
  markNoticesRead(eventIds, now);
}

let lastReads: string | null | undefined;
/** When the notice-read map changes (another window, a restored backup), unread notices drop those events. */
function onStoreChange(): void {
  const text = storeReadText(K.eventNoticeRead);
  if (text === lastReads) return;
  lastReads = text;
  const next = withoutReadEvents(readNotices(), noticeReads());
  if (next) writeNotices(next);
}

let memo: { text: string | null; view: NoticesView } | null = null;
export interface NoticesView {
  notices: Notice[];
  unread: number;
}
function view(): NoticesView {
  const text = storeReadText(K.notices);
  if (memo && memo.text === text) return memo.view;
  const notices = sortedNotices(readNotices());
  memo = { text, view: { notices, unread: notices.filter((n) => !n.readAt).length } };
  return memo.view;
}

function subscribe(cb: () => void): () => void {
  const on = () => cb();
  window.addEventListener(NOTICES_EVENT, on);
  const un = subscribeStore(() => {
    onStoreChange();
    cb();
  });
  return () => {
    window.removeEventListener(NOTICES_EVENT, on);
    un();
  };
}

/** The notices newest first and the unread count. */
export function useNotices(): NoticesView {
  return useSyncExternalStore(subscribe, view, view);
}
