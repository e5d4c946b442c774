// The event rules as tables: reading rows, the area rule, dates in the event's own zone, and the
// labels in the three languages.
import { describe, expect, it } from "vitest";
import { eventArea, eventFromRow, passesFilters, type EventItem } from "../../../lib/events/eventItem";
import { ev } from "./fixtures";
import { dateLabel, daysLeft, hasEnded, timeLabel } from "../../../lib/events/eventDates";


describe("reading event rows", () => {
  it("maps table columns and API fields alike, and keeps unknown kinds as meetups", () => {
    const row = { id: "a", title: "T", kind: "party", starts_at: "2026-05-20", ends_at: null, online: true, url: "https://x.org/", beginner_ok: true, verified_on: "2026-05-01", source: "startgg", organizer_country: "Japan" };
    const e = eventFromRow(row)!;
    expect(e).toMatchObject({ id: "a", kind: "meetup", startsAt: "2026-05-20", online: true, beginnerOk: true, spectatorOk: false, source: "startgg", organizerCountry: "Japan" });
    expect(eventFromRow({ id: "a", title: "T", kind: "update", startsAt: "2026-05-20", url: "https://x.org/", source: null })!.kind).toBe("update");
  });

  it.each([
    ["no id", { title: "T", startsAt: "2026-05-20", url: "https://x.org/" }],
    ["numeric id", { id: 5, title: "T", startsAt: "2026-05-20", url: "https://x.org/" }],
    ["no title", { id: "a", startsAt: "2026-05-20", url: "https://x.org/" }],
    ["no start", { id: "a", title: "T", url: "https://x.org/" }],
    ["no address", { id: "a", title: "T", startsAt: "2026-05-20" }],
    ["a list", ["a"]],
    ["null", null],
  ])("drops a row with %s", (_name, row) => {
    expect(eventFromRow(row)).toBeNull();
  });

  it.each([
    ["https://tonamel.com/competition/abc", "tonamel"],
    ["https://www.tonamel.com/competition/abc", "tonamel"],
    ["https://start.gg/tournament/x", "startgg"],
    ["https://www.start.gg/tournament/x", "startgg"],
    ["https://notstart.gg/tournament/x", null],
    ["https://example.org/", null],
    ["not an address", null],
  ])("an older entry without source takes it from %s", (url, source) => {
    const e = eventFromRow({ id: "a", title: "T", startsAt: "2026-05-20", url, organizerCountry: "Japan" })!;
    expect(e.source).toBe(source);
    expect(e.organizerCountry).toBeNull();
  });
});

describe("the area rule", () => {
  it.each([
    ["country JP", { country: "JP" }, "jp"],
    ["country US, online", { country: "US", online: true, source: "tonamel" }, "abroad"],
    ["online Tonamel without country", { online: true, source: "tonamel" }, "jp"],
    ["online start.gg without country", { online: true, source: "startgg" }, "abroad"],
    ["online start.gg by a Japanese organiser", { online: true, source: "startgg", organizerCountry: "Japan" }, "jp"],
    ["online, no source", { online: true }, "abroad"],
    ["offline without country", { online: false, source: "startgg" }, "jp"],
  ] as const)("%s is %s", (_n, over, area) => {
    expect(eventArea(ev(over as Partial<EventItem>))).toBe(area);
  });

  it("filters by area and format together", () => {
    const e = ev({ online: true, source: "tonamel" });
    expect([passesFilters(e, "jp", "online"), passesFilters(e, "jp", "offline"), passesFilters(e, "abroad", "all"), passesFilters(e, "all", "all")]).toEqual([true, false, false, true]);
  });
});

const at = (iso: string) => Date.parse(iso);

describe("dates in the event's zone", () => {
  it.each([
    // An event without end is upcoming the whole of its start day in its own zone.
    ["no end, later that day", ev({ startsAt: "2026-05-20T10:00:00+09:00" }), "2026-05-20T14:59:00Z", false],
    ["no end, next day in Tokyo", ev({ startsAt: "2026-05-20T10:00:00+09:00" }), "2026-05-20T15:00:00Z", true],
    ["no end, zone of the event", ev({ startsAt: "2026-05-20T10:00:00-07:00", tz: "America/Los_Angeles" }), "2026-05-21T06:59:00Z", false],
    ["no end, past midnight in LA", ev({ startsAt: "2026-05-20T10:00:00-07:00", tz: "America/Los_Angeles" }), "2026-05-21T07:00:00Z", true],
    ["with end, before it", ev({ endsAt: "2026-05-20T21:00:00+09:00" }), "2026-05-20T11:59:59Z", false],
    ["with end, after it", ev({ endsAt: "2026-05-20T21:00:00+09:00" }), "2026-05-20T12:00:01Z", true],
    ["date-only start today", ev({ startsAt: "2026-05-20" }), "2026-05-20T14:00:00Z", false],
    ["date-only end lasts its day", ev({ startsAt: "2026-05-19", endsAt: "2026-05-20" }), "2026-05-20T14:00:00Z", false],
    ["date-only end over", ev({ startsAt: "2026-05-19", endsAt: "2026-05-20" }), "2026-05-20T15:00:00Z", true],
    ["unknown zone reads as Tokyo", ev({ startsAt: "2026-05-20T10:00:00+09:00", tz: "Mars/Base" }), "2026-05-20T15:00:00Z", true],
  ])("%s", (_n, e, now, ended) => {
    expect(hasEnded(e, at(now))).toBe(ended);
  });

  it.each([
    ["2026-05-20T10:00:00+09:00", "2026-05-20T01:00:00Z", { key: "events.daysLeftToday", n: 0 }],
    ["2026-05-21T10:00:00+09:00", "2026-05-20T14:00:00Z", { key: "events.daysLeftOne", n: 1 }],
    ["2026-05-25", "2026-05-20T14:00:00Z", { key: "events.daysLeft", n: 5 }],
    ["2026-05-19T10:00:00+09:00", "2026-05-20T01:00:00Z", null],
  ])("days left to %s at %s", (startsAt, now, want) => {
    expect(daysLeft(ev({ startsAt }), at(now))).toEqual(want);
  });
});

describe("labels", () => {
  const now = at("2026-05-01T00:00:00Z");
  it.each([
    ["ja", ev({ startsAt: "2026-05-20T19:30:00+09:00" }), "5/20(水)", "19:30"],
    ["en", ev({ startsAt: "2026-05-20T19:30:00+09:00" }), "Wed, May 20", "7:30 PM"],
    ["ko", ev({ startsAt: "2026-05-20T19:30:00+09:00" }), "5월 20일 (수)", /^(오후|PM) 7:30$/],
    ["en", ev({ startsAt: "2027-01-03T12:00:00Z", tz: "UTC" }), "Sun, Jan 3, 2027", "12:00 PM"],
    ["ja", ev({ startsAt: "2026-05-20" }), "5/20(水)", ""],
    ["ja", ev({ startsAt: "2026-05-20T00:00:00+09:00" }), "5/20(水)", ""],
    ["en", ev({ startsAt: "2026-05-20T02:00:00Z", tz: "America/New_York" }), "Tue, May 19", "10:00 PM"],
  ])("%s %s", (lang, e, date, time) => {
    expect(dateLabel(e, lang, now)).toBe(date);
    if (time instanceof RegExp) expect(timeLabel(e, lang)).toMatch(time);
    else expect(timeLabel(e, lang)).toBe(time);
  });
});
