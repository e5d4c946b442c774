// The pages' own rules: the /streams address, the home list of events and the header badge.
import { describe, expect, it } from "vitest";
import { langsOfQuery, streamsQuery } from "../../../lib/eventpages/StreamsPage";
import { topEventRows } from "../../../lib/eventpages/TopEvents";
import { panelFigures } from "../../../lib/eventpages/StreamsPanel";
import { ev, stream } from "./fixtures";

describe("the /streams address", () => {
  it.each([
    [null, "ja", ["ja"]],
    [null, "ko", ["ko"]],
    [null, "en", ["ja", "ko", "other"]],
    ["all", "ja", ["ja", "ko", "other"]],
    ["ko,other", "ja", ["ko", "other"]],
    ["xx,ko", "ja", ["ko"]],
    ["xx", "ko", ["ko"]],
  ])("lang=%s in the %s interface selects %j", (q, ui, want) => {
    expect([...langsOfQuery(q, ui)].sort()).toEqual(want);
  });

  it.each([
    [["ja"], "viewers", "ja", ""],
    [["ja", "ko", "other"], "viewers", "en", ""],
    [["ja", "ko", "other"], "viewers", "ja", "?lang=all"],
    [["other", "ja"], "newest", "ko", "?lang=ja%2Cother&sort=newest"],
    [["ko"], "newest", "ko", "?sort=newest"],
  ] as const)("%j by %s in %s leaves out the defaults: %j", (langs, sort, ui, want) => {
    expect(streamsQuery(new Set(langs), sort, ui)).toBe(want);
  });
});

describe("the home list of events", () => {
  const list = [
    ev({ id: "abroad1", country: "US" }),
    ev({ id: "jp1", country: "JP" }),
    ev({ id: "jp2", country: "JP" }),
    ev({ id: "online", online: true, source: "startgg" }),
    ev({ id: "jp3", country: "JP" }),
    ev({ id: "jp4", country: "JP" }),
    ev({ id: "jp5", country: "JP" }),
  ];
  it("puts every interested event first, then four others, Japan first in Japanese", () => {
    const marks = { jp5: "t", abroad1: "t" };
    expect(topEventRows(list, marks, "all", "all", "ja").map((e) => e.id)).toEqual(["abroad1", "jp5", "jp1", "jp2", "jp3", "jp4"]);
    expect(topEventRows(list, marks, "all", "all", "en").map((e) => e.id)).toEqual(["abroad1", "jp5", "jp1", "jp2", "online", "jp3"]);
    // Interested events stay whatever the filters; the others pass them.
    expect(topEventRows(list, marks, "jp", "online", "ja").map((e) => e.id)).toEqual(["abroad1", "jp5"]);
  });
});

describe("the header badge", () => {
  const now = Date.parse("2026-05-20T12:00:00Z");
  const at = (ms: number) => new Date(now - ms).toISOString();
  const streams = [
    stream({ videoId: "hit", title: "らんくま", checkedAt: at(0) }),
    stream({ videoId: "ja", title: "らんくま2", checkedAt: at(0) }),
    stream({ videoId: "stale", title: "らんくま3", checkedAt: at(30 * 60_000) }),
    stream({ videoId: "en", title: "ranked", checkedAt: at(0) }),
  ];
  const hits = [{ event: ev(), streams: [streams[0]] }];
  it.each([
    ["ja", hits, { dot: true, badge: "1" }],
    ["en", hits, { dot: true, badge: "2" }],
    ["ja", [], { dot: false, badge: "2" }],
  ] as const)("in %s", (lang, h, want) => {
    expect(panelFigures(streams, h, lang, now)).toEqual(want);
  });
  it("caps the count at 99+", () => {
    const many = Array.from({ length: 100 }, (_, i) => stream({ videoId: "v" + i, checkedAt: at(0) }));
    expect(panelFigures(many, [], "en", now).badge).toBe("99+");
    expect(panelFigures(many.slice(0, 99), [], "en", now).badge).toBe("99");
  });
});
