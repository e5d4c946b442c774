import { describe, expect, it } from "vitest";
import {
  chooseFeed,
  decideWhatsNew,
  entriesBetween,
  fullList,
  isMinorRelease,
  parseFeed,
  shortList,
  versionGreater,
  BUILT_IN_FEED,
  type ReleaseEntry,
} from "../../../lib/releases/releaseNotes";
import { coversSeveral, whatsNewTitle } from "../../../lib/update/WhatsNew";
import { downloadText } from "../../../lib/update/UpdatePrompt";

const entry = (version: string): ReleaseEntry => ({ version, date: "2026-10-01", headline: version, bullets: ["b"] });
const LIST = ["6.2.0", "6.1.0", "6.0.2", "6.0.1", "6.0.0", "5.2.0"].map(entry);

describe("versions", () => {
  it.each([
    ["6.10.0", "6.9.0", true],
    ["6.2.0", "6.2.0", false],
    ["6.0", "5.0.0", false],
    ["6.0.0", "6.0", false],
    ["6.a.0", "6.0.0", false],
    ["7.0.0", "6.99.99", true],
  ])("%s > %s is %s", (a, b, want) => expect(versionGreater(a, b)).toBe(want));

  it("calls a release minor when its patch number is 0", () => {
    expect(isMinorRelease("6.2.0")).toBe(true);
    expect(isMinorRelease("6.0.2")).toBe(false);
    expect(isMinorRelease("6.0")).toBe(false);
  });

  it("lists the entries between seen and current, newest first", () => {
    expect(entriesBetween(LIST, "6.0.0", "6.2.0").map((e) => e.version)).toEqual(["6.2.0", "6.1.0", "6.0.2", "6.0.1"]);
    expect(entriesBetween(LIST, null, "6.1.0").map((e) => e.version)).toEqual(["6.1.0"]);
  });
});

describe("what's new at a page load", () => {
  type Case = [string, { app: string | null; newest: string | null; seen: string | null; notes?: boolean }, string];
  const cases: Case[] = [
    ["first start only records", { app: "6.2.0", newest: "6.2.0", seen: null }, "record 6.2.0"],
    ["several entries after an update", { app: "6.2.0", newest: "6.2.0", seen: "6.0.0" }, "show 6.0.0→6.2.0 [6.2.0,6.1.0,6.0.2,6.0.1]"],
    ["a two-part seen version is replaced", { app: "6.2.0", newest: "6.2.0", seen: "6.0" }, "record 6.2.0"],
    ["same version", { app: "6.2.0", newest: "6.2.0", seen: "6.2.0" }, "record 6.2.0"],
    ["older running version", { app: "6.0.0", newest: "6.2.0", seen: "6.1.0" }, "record 6.0.0"],
    ["web: minor release without an app version", { app: null, newest: "6.2.0", seen: "6.1.0" }, "show 6.1.0→6.2.0 [6.2.0]"],
    ["web: patch release is only recorded", { app: null, newest: "6.0.2", seen: "6.0.1" }, "record 6.0.2"],
    ["desktop: a patch release shows", { app: "6.0.2", newest: "6.2.0", seen: "6.0.1" }, "show 6.0.1→6.0.2 [6.0.2]"],
    ["nothing between", { app: "9.0.0", newest: "6.2.0", seen: "8.0.0" }, "record 9.0.0"],
    ["no notes at all", { app: "6.2.0", newest: "6.2.0", seen: "6.0.0", notes: false }, "stop"],
    ["no version known", { app: null, newest: null, seen: "6.0.0" }, "stop"],
  ];
  it.each(cases)("%s", (_name, c, want) => {
    const d = decideWhatsNew({ appVersion: c.app, newestBuiltIn: c.newest, notesExist: c.notes !== false, seen: c.seen, list: LIST });
    const got =
      d.kind === "stop" ? "stop" : d.kind === "record" ? `record ${d.current}` : `show ${d.seen}→${d.current} [${d.entries.map((e) => e.version).join(",")}]`;
    expect(got).toBe(want);
  });

  it("titles one entry or several, per language", () => {
    const several = { seen: "6.0.0", current: "6.2.0", entries: LIST.slice(0, 4) };
    const one = { seen: "6.1.0", current: "6.2.0", entries: [LIST[0]] };
    expect(coversSeveral(several)).toBe(true);
    expect(coversSeveral(one)).toBe(false);
    expect(coversSeveral({ seen: "6.0.1", current: "6.0.3", entries: [LIST[2]] })).toBe(true);
    expect(whatsNewTitle(several, "ja")).toBe("TORAVEL Ver.6.0.0 → Ver.6.2.0 の変更点");
    expect(whatsNewTitle(one, "ja")).toBe("TORAVEL Ver.6.2.0 の変更点");
    expect(whatsNewTitle(several, "ko")).toBe("What's new from TORAVEL Ver.6.0.0 to Ver.6.2.0");
    expect(whatsNewTitle(one, "en")).toBe("What's new in TORAVEL Ver.6.2.0");
  });
});

describe("built-in notes and the feed", () => {
  it("ships well-formed entries for both builds, Korean reading English", () => {
    for (const game of ["tekken8", "sf6"] as const) {
      for (const lang of ["ja", "en", "ko"] as const) {
        const list = fullList(lang, game);
        expect(list.length).toBeGreaterThan(0);
        for (const e of list) {
          expect(e.version).toMatch(/^\d+\.\d+\.\d+$/);
          expect(e.date).toMatch(/^\d{4}-\d{2}-\d{2}$/);
          expect(e.bullets.length).toBeGreaterThanOrEqual(1);
          expect(e.bullets.length).toBeLessThanOrEqual(5);
        }
        expect(shortList(lang, game)[0].version).toBe(list[0].version);
      }
      expect(fullList("ko", game)).toEqual(fullList("en", game));
    }
    // a bullet about the other game stays out of a build's list
    expect(fullList("en", "sf6")[0].bullets.some((b) => /round marks/.test(b))).toBe(false);
  });

  it("takes a fetched feed only when it is valid and newer than the built-in one", () => {
    const newer = parseFeed({ allNotes: { ja: [], en: [] }, days: ["2099-01-01"] });
    expect(newer).not.toBeNull();
    expect(chooseFeed(newer)).toBe(newer);
    expect(chooseFeed(parseFeed({ notes: { ja: [], en: [] }, days: ["2000-01-01"] }))).toBe(BUILT_IN_FEED);
    expect(parseFeed({ notes: { ja: [] }, days: [] })).toBeNull();
    expect(parseFeed({ notes: { ja: [], en: [] }, days: [1] })).toBeNull();
  });
});

describe("download progress text", () => {
  const t = (k: string) => ({ "update.downloading": "ダウンロード中", "update.restarting": "再起動します" })[k] ?? k;
  it.each([
    [0, null, "ダウンロード中…"],
    [5_000, null, "ダウンロード中…"],
    [0, 1000, "ダウンロード中 0%"],
    [426, 1000, "ダウンロード中 43%"],
    [996, 1000, "再起動します"],
    [2000, 1000, "再起動します"],
  ])("%i of %s bytes reads %s", (done, total, want) => expect(downloadText(t, done, total)).toBe(want));
});
