// A small event and stream record the tests vary field by field.
import type { EventItem } from "../../../lib/events/eventItem";
import type { LiveStream } from "../../../lib/streams/liveStream";

export function ev(over: Partial<EventItem> = {}): EventItem {
  return {
    id: "e1", title: "Event", kind: "tournament", startsAt: "2026-05-20T19:00:00+09:00", endsAt: null, online: false,
    region: null, venue: null, fee: null, deadline: null, beginnerOk: false, spectatorOk: false, url: "https://example.org/e1",
    note: null, verifiedOn: "2026-05-01", country: null, tz: null, source: null, organizerCountry: null, ...over,
  };
}

export function stream(over: Partial<LiveStream> = {}): LiveStream {
  return {
    platform: "youtube", videoId: "v1", channelId: "c1", channelTitle: "Channel", channelIconUrl: null, title: "Stream",
    thumbnailUrl: null, viewerCount: null, startedAt: null, checkedAt: new Date(Date.parse("2026-05-20T12:00:00Z")).toISOString(),
    lang: null, watchUrl: null, ...over,
  };
}
