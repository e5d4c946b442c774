// The page's one event loader, wired to the live-stream endpoint's version announcements and to the
// event notices, and the hook that hands its upcoming list to the pages and the header.
import { useEffect, useState } from "react";
import { K } from "../store/keys";
import { storeReadText, storeWrite } from "../store/localStore";
import { subscribeEventsVersion } from "./eventsVersion";
import { createEventLoader, metaFromValue, type EventLoader } from "./eventLoader";
import type { EventItem } from "./eventItem";
import { cachedEvents, fetchEvents, fetchEventsVersion, upcoming } from "./eventsFeed";
import { updateEventNotices } from "./noticesFeed";

let loader: EventLoader | null = null;
export function eventLoader(): EventLoader {
  if (loader) return loader;
  loader = createEventLoader({
    now: () => Date.now(),
    readMeta: () => {
      try {
        return metaFromValue(JSON.parse(storeReadText(K.eventsMeta) ?? "null"));
      } catch {
        return null;
      }
    },
    writeMeta: (m) => storeWrite(K.eventsMeta, JSON.stringify(m)),
    cacheHasEvents: () => cachedEvents().length > 0,
    readVersion: fetchEventsVersion,
    fetchList: (v) => fetchEvents(v),
    afterFetch: (list) => updateEventNotices(list),
  });
  const l = loader;
  subscribeEventsVersion((v) => l.announce(v));
  return loader;
}

/** Every event of the list (cached first, then each fetched one). */
export function useEventList(): { events: EventItem[]; cached: boolean } {
  const [state, setState] = useState(() => ({ events: cachedEvents(), cached: storeReadText(K.events) !== null }));
  useEffect(() => eventLoader().subscribe((events) => setState({ events, cached: true })), []);
  return state;
}

/** The upcoming events, by start. */
export function useUpcomingEvents(now = Date.now()): EventItem[] {
  return upcoming(useEventList().events, now);
}
