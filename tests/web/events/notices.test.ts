// The event notices after each fetch, the recap notice and reading: the first run only records,
// only the Japanese interface outside the "abroad" area gets notices, and ended or read events leave.
import { describe, expect, it } from "vitest";
import { eventNoticeStep, markRead, withinKeep, withoutReadEvents, withRecapNotice, noticesFromValue, type Notice } from "../../../lib/events/notices";
import type { EventItem } from "../../../lib/events/eventItem";
import { ev } from "./fixtures";

const NOW = Date.parse("2026-05-20T03:00:00Z");
const jp = (id: string, over: Partial<EventItem> = {}) => ev({ id, title: id, country: "JP", startsAt: "2026-05-25T10:00:00+09:00", ...over });
const base = { notices: [] as Notice[], reads: {}, lang: "ja", area: "jp" as const, format: "all" as const, now: NOW };

describe("event notices after a fetch", () => {
  it("records the seen set on the first run and creates no notice", () => {
    const r = eventNoticeStep({ ...base, events: [jp("a"), jp("b")], previousSeen: null });
    expect(r).toEqual({ seen: ["a", "b"], notices: [], changed: false });
  });

  it.each([
    ["the English interface", { lang: "en" }],
    ["the Korean interface", { lang: "ko" }],
    ["the abroad area", { area: "abroad" as const }],
  ])("creates none in %s", (_n, over) => {
    const r = eventNoticeStep({ ...base, ...over, events: [jp("a"), jp("b")], previousSeen: ["a"] });
    expect(r.changed).toBe(false);
    expect(r.notices).toEqual([]);
    expect(r.seen).toEqual(["a", "b"]);
  });

  it("notices new Japan-area events that pass the format filter and were not read", () => {
    const events = [jp("old"), jp("new"), jp("online", { online: true }), jp("read"), jp("abroad", { country: "US" }), jp("ended", { startsAt: "2026-05-01T10:00:00+09:00" })];
    const r = eventNoticeStep({ ...base, format: "offline", reads: { read: "2026-05-19T00:00:00Z" }, events, previousSeen: ["old"] });
    expect(r.seen).toEqual(["old", "new", "online", "read"]);
    expect(r.notices).toHaveLength(1);
    expect(r.notices[0]).toMatchObject({ id: "events-2026-05-20T03:00:00.000Z", kind: "events", group: "toravel", createdAt: "2026-05-20T03:00:00.000Z" });
    expect(r.notices[0].events!.map((e) => e.id)).toEqual(["new"]);
    expect(Object.keys(r.notices[0].events![0]).sort()).toEqual(["country", "endsAt", "id", "kind", "online", "region", "startsAt", "title", "tz", "url"]);
  });

  it("adds later events to the newest unread notice instead of a second one", () => {
    const older: Notice = { id: "events-1", kind: "events", group: "toravel", createdAt: "2026-05-10T00:00:00Z", events: [{ ...jp("a"), }] };
    const newer: Notice = { id: "events-2", kind: "events", group: "toravel", createdAt: "2026-05-15T00:00:00Z", events: [jp("b")] };
    const r = eventNoticeStep({ ...base, notices: [older, newer], events: [jp("a"), jp("b"), jp("c")], previousSeen: ["a", "b"] });
    expect(r.notices.map((n) => [n.id, n.events!.map((e) => e.id)])).toEqual([["events-1", ["a"]], ["events-2", ["b", "c"]]]);
  });

  it("drops ended and read events from unread notices and removes the notice once empty", () => {
    const n: Notice = { id: "events-1", kind: "events", group: "toravel", createdAt: "2026-05-10T00:00:00Z", events: [jp("a"), jp("b")] };
    const readNotice: Notice = { ...n, id: "events-0", readAt: "2026-05-11T00:00:00Z" };
    const one = eventNoticeStep({ ...base, notices: [n, readNotice], reads: { b: "x" }, events: [jp("a"), jp("b")], previousSeen: ["a", "b"] });
    expect(one.notices.map((x) => [x.id, x.events!.map((e) => e.id)])).toEqual([["events-1", ["a"]], ["events-0", ["a", "b"]]]);
    const gone = eventNoticeStep({ ...base, notices: one.notices, events: [jp("a", { startsAt: "2026-05-19T10:00:00+09:00" })], previousSeen: ["a"] });
    expect(gone.changed).toBe(true);
    expect(gone.notices.map((x) => x.id)).toEqual(["events-0"]);
  });

  it("picks a free id when one of the same time exists", () => {
    const taken: Notice = { id: "events-2026-05-20T03:00:00.000Z", kind: "events", group: "toravel", createdAt: "2026-05-20T03:00:00.000Z", readAt: "2026-05-20T03:00:00Z", events: [] };
    const r = eventNoticeStep({ ...base, notices: [taken], events: [jp("a"), jp("b")], previousSeen: ["a"] });
    expect(r.notices.map((n) => n.id)).toEqual([taken.id, taken.id + "-2"]);
  });
});

describe("stored notices", () => {
  it("drops entries without text id or creation time, and notices older than 120 days on write", () => {
    const list = noticesFromValue([{ id: "a", createdAt: "2026-05-01T00:00:00Z", kind: "recap", group: "you", month: "2026-04" }, { id: 1, createdAt: "x" }, { id: "b" }, "x"]);
    expect(list.map((n) => n.id)).toEqual(["a"]);
    const old = { id: "old", kind: "events", group: "toravel", createdAt: "2026-01-19T00:00:00Z" } as Notice;
    const kept = { id: "kept", kind: "events", group: "toravel", createdAt: "2026-01-21T00:00:00Z" } as Notice;
    expect(withinKeep([old, kept], NOW).map((n) => n.id)).toEqual(["kept"]);
  });

  it("marks notices read and hands back their events; other windows' reads empty unread notices", () => {
    const n: Notice = { id: "events-1", kind: "events", group: "toravel", createdAt: "2026-05-10T00:00:00Z", events: [jp("a"), jp("b")] };
    const r: Notice = { id: "recap-2026-04", kind: "recap", group: "you", createdAt: "2026-05-01T00:00:00Z", month: "2026-04" };
    const all = markRead([n, r], "all", NOW);
    expect(all.notices.every((x) => x.readAt === "2026-05-20T03:00:00.000Z")).toBe(true);
    expect(all.eventIds).toEqual(["a", "b"]);
    expect(markRead([n, r], new Set(["recap-2026-04"]), NOW).eventIds).toEqual([]);
    expect(withoutReadEvents([n, r], { a: "t" })!.map((x) => x.events?.map((e) => e.id))).toEqual([["b"], undefined]);
    expect(withoutReadEvents([n, r], { a: "t", b: "t" })!.map((x) => x.id)).toEqual(["recap-2026-04"]);
    expect(withoutReadEvents([n, r], {})).toBeNull();
  });

  it("adds last month's recap notice once, only when that month had activity", () => {
    const months: string[] = [];
    const yes = (m: string) => (months.push(m), true);
    const added = withRecapNotice([], NOW, yes)!;
    expect(added).toMatchObject([{ id: "recap-2026-04", kind: "recap", group: "you", month: "2026-04" }]);
    expect(withRecapNotice(added, NOW, yes)).toBeNull();
    expect(withRecapNotice([], NOW, () => false)).toBeNull();
    expect(withRecapNotice([], Date.parse("2026-01-10T12:00:00"), yes)![0].month).toBe("2025-12");
    expect(months).toEqual(["2026-04", "2025-12"]);
  });
});
