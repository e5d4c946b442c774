// The pages' view of the live streams: the shared poller's list, re-filtered as time passes, and the
// running events with their streams.
import { useEffect, useMemo, useState } from "react";
import { passesFilters, type EventItem } from "../events/eventItem";
import { useEventFilters } from "../events/eventsFeed";
import { useUpcomingEvents } from "../events/eventsRuntime";
import { liveHits, type LiveHit } from "./eventStreamMatch";
import { type LiveStream } from "./liveStream";
import { POLL_MS, streamPoller } from "./streamsFeed";

export function useLiveStreams(): LiveStream[] {
  const [list, setList] = useState<LiveStream[]>(() => streamPoller().current());
  useEffect(() => streamPoller().subscribe(setList, POLL_MS), []);
  return list;
}

/** Running events (passing the area and format filters) with their streams, for the header and home. */
export function useFilteredLiveHits(streams: readonly LiveStream[], lang: string, now = Date.now()): LiveHit[] {
  const events = useUpcomingEvents(now);
  const { area, format } = useEventFilters();
  return useMemo(() => liveHits(events.filter((e: EventItem) => passesFilters(e, area, format)), streams, lang, now), [events, streams, lang, area, format, now]);
}
