import { describe, expect, it } from "vitest";
import {
  bobInView,
  changelogPanelHeight,
  installerLink,
  introLinks,
  isSearchShortcut,
  logCardFigures,
  RESUME_WINDOW_MS,
  resumeDecision,
  sheetButtons,
  storeLink,
  type ResumeInput,
} from "../../../lib/home/homeRules";

// A held clock: every case measures ages against this instant.
const NOW = new Date(2026, 11, 16, 20, 0, 0).getTime();
const MIN = 60_000;

function input(over: Partial<ResumeInput>): ResumeInput {
  return {
    flag: null,
    lastRoute: null,
    lastMatchup: null,
    sheetIds: new Set(["s-your", "s-opp", "s-one"]),
    sheetCharacter: new Map([
      ["s-your", "c-bryan"],
      ["s-opp", "c-jin"],
      ["s-one", "c-jin"],
    ]),
    characterIds: new Set(["c-bryan", "c-jin"]),
    now: NOW,
    ...over,
  };
}

describe("resume once per window session", () => {
  const route = (path: string, ageMs: number) => ({ path, ts: NOW - ageMs });
  const cases: Array<[string, Partial<ResumeInput>, string | null]> = [
    ["/log written 10 minutes ago", { lastRoute: route("/log", 10 * MIN) }, "/log"],
    ["/log at exactly 30 minutes", { lastRoute: route("/log", RESUME_WINDOW_MS) }, "/log"],
    ["/log one millisecond past 30 minutes", { lastRoute: route("/log", RESUME_WINDOW_MS + 1) }, null],
    ["/log written 31 minutes ago", { lastRoute: route("/log", 31 * MIN) }, null],
    ["/practice", { lastRoute: route("/practice", MIN) }, "/practice"],
    ["/newnotes", { lastRoute: route("/newnotes", MIN) }, "/newnotes"],
    ["/matchupnotes", { lastRoute: route("/matchupnotes", MIN) }, "/matchupnotes"],
    ["/characters", { lastRoute: route("/characters", MIN) }, "/characters"],
    ["a page the rule does not list", { lastRoute: route("/settings", MIN) }, null],
    ["a list page below a listed one", { lastRoute: route("/log/list", MIN) }, null],
    ["the home page itself", { lastRoute: route("/", MIN) }, null],
    ["no last route", {}, null],
    ["a last route without a time", { lastRoute: { path: "/log" } }, null],
    ["a last route with a damaged time", { lastRoute: { path: "/log", ts: "soon" } }, null],
    [
      "/sheet with a recent matchup of two live sheets",
      { lastRoute: route("/sheet", 50 * MIN), lastMatchup: { your: "s-your", opp: "s-opp", tab: "opponent", ts: NOW - 20 * MIN } },
      "/sheet?your=s-your&opp=s-opp&tab=opponent",
    ],
    ["/sheet by sheet id", { lastRoute: route("/sheet", MIN), lastMatchup: { id: "s-one", ts: NOW - MIN } }, "/sheet?id=s-one"],
    [
      "/sheet whose matchup is older than 30 minutes",
      { lastRoute: route("/sheet", MIN), lastMatchup: { your: "s-your", opp: "s-opp", ts: NOW - 31 * MIN } },
      null,
    ],
    ["/sheet whose sheet is gone", { lastRoute: route("/sheet", MIN), lastMatchup: { id: "s-gone", ts: NOW - MIN } }, null],
    ["/sheet with one of the pair gone", { lastRoute: route("/sheet", MIN), lastMatchup: { your: "s-your", opp: "s-gone", ts: NOW - MIN } }, null],
    [
      "/sheet whose opponent character was deleted",
      {
        lastRoute: route("/sheet", MIN),
        lastMatchup: { your: "s-your", opp: "s-opp", ts: NOW - 20 * MIN },
        characterIds: new Set(["c-bryan"]),
      },
      null,
    ],
    [
      "/sheet whose recorded opponent character id was deleted",
      {
        lastRoute: route("/sheet", MIN),
        lastMatchup: { your: "s-your", opp: "s-opp", oppCharId: "c-gone", ts: NOW - 20 * MIN },
      },
      null,
    ],
    ["/sheet without a matchup", { lastRoute: route("/sheet", MIN) }, null],
  ];
  it.each(cases)("%s", (_name, over, to) => {
    expect(resumeDecision(input(over))).toEqual({ setFlag: true, to });
  });

  it("does nothing once the session flag is set, however recent the last route", () => {
    expect(resumeDecision(input({ flag: "1", lastRoute: { path: "/log", ts: NOW } }))).toEqual({ setFlag: false, to: null });
  });

  it("keeps special characters of the recorded ids inside their query values", () => {
    const d = resumeDecision(
      input({ sheetIds: new Set(["a&b", "c d"]), sheetCharacter: new Map(), lastRoute: { path: "/sheet", ts: NOW }, lastMatchup: { your: "a&b", opp: "c d", ts: NOW } }),
    );
    expect(new URLSearchParams(d.to!.split("?")[1]).get("your")).toBe("a&b");
    expect(new URLSearchParams(d.to!.split("?")[1]).get("opp")).toBe("c d");
  });
});

describe("character buttons of the sheets section", () => {
  const local = [
    { id: "c1", nameEn: "Jin", nameJa: "ジン" },
    { id: "c2", nameEn: "Bob", nameJa: "ボブ" },
    { id: "c3", nameEn: "King", nameJa: "キング" },
  ];
  const roster = ["Jin", "Kazuya", "Eddy", "Lidia", "Heihachi", "Clive", "Bob"].map((n) => ({ id: "r:" + n, nameEn: n, nameJa: n }));

  it("lists the recent opponents that still exist, in their order", () => {
    const b = sheetButtons(["c3", "gone", "c1", "c3"], local, roster);
    expect(b.kind).toBe("recent");
    expect(b.characters.map((c) => c.id)).toEqual(["c3", "c1"]);
  });

  it("caps the recent opponents at five", () => {
    const many = Array.from({ length: 8 }, (_, i) => ({ id: "x" + i, nameEn: "X" + i, nameJa: "" }));
    expect(sheetButtons(many.map((c) => c.id), many, roster).characters).toHaveLength(5);
  });

  it.each([
    ["no recent opponents", []],
    ["only deleted ones", ["gone"]],
    ["a damaged setting", "c1"],
  ])("shows the five newest roster characters, newest first, with %s", (_n, recent) => {
    const b = sheetButtons(recent, local, roster);
    expect(b.kind).toBe("newest");
    expect(b.characters.map((c) => c.nameEn)).toEqual(["Bob", "Clive", "Heihachi", "Lidia", "Eddy"]);
  });

  it("sees Bob only among the buttons the layout shows first", () => {
    const five = ["A", "B", "C", "D", "Bob"].map((n) => ({ id: n, nameEn: n, nameJa: n }));
    expect(bobInView(five, false)).toBe(true);
    expect(bobInView(five, true)).toBe(false);
    expect(bobInView([{ id: "b", nameEn: "B.O.B", nameJa: "" }], true)).toBe(true);
  });
});

describe("match-log card figures", () => {
  // Wednesday 16 December 2026; this week began on Monday the 14th at 00:00 local time.
  const at = (d: number, h = 12) => new Date(2026, 11, d, h).toISOString();
  it("counts nothing this week when every record is from last week, and still shows the recent results", () => {
    const records = [
      { createdAt: at(10), result: "win" as const },
      { createdAt: at(11), result: "loss" as const },
      { createdAt: new Date(2026, 11, 13, 23, 59, 59).toISOString(), result: "win" as const },
    ];
    expect(logCardFigures(records, NOW)).toEqual({ week: 0, recent: ["win", "loss", "win"] });
  });

  it("counts from Monday 00:00 and keeps the newest seven results, oldest first, whatever the stored order", () => {
    const records = [
      { createdAt: new Date(2026, 11, 14, 0, 0, 0).toISOString(), result: "win" as const },
      ...[9, 3, 8, 1, 7, 2, 6, 4, 5].map((d) => ({ createdAt: at(d), result: (d % 2 ? "win" : "loss") as "win" | "loss" })),
      { createdAt: at(15), result: "draw" as const },
      { createdAt: at(16, 9) },
    ];
    const f = logCardFigures(records, NOW);
    expect(f.week).toBe(3);
    // Newest with a result: 15 (draw), 14 (win), 9, 8, 7, 6, 5; shown oldest first.
    expect(f.recent).toEqual(["win", "loss", "win", "loss", "win", "win", "draw"]);
  });

  it("shows neither figure without records", () => {
    expect(logCardFigures([], NOW)).toEqual({ week: null, recent: [] });
  });
});

describe("search shortcut", () => {
  const key = (k: string, mods: Partial<{ ctrlKey: boolean; metaKey: boolean; shiftKey: boolean; altKey: boolean }>) => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    ...mods,
  });
  it.each([
    ["Ctrl+K", key("k", { ctrlKey: true }), true],
    ["Ctrl+F", key("f", { ctrlKey: true }), true],
    ["Cmd+K", key("k", { metaKey: true }), true],
    ["Cmd+F with caps lock", key("F", { metaKey: true }), true],
    ["Ctrl+Shift+K", key("K", { ctrlKey: true, shiftKey: true }), false],
    ["Ctrl+Alt+F", key("f", { ctrlKey: true, altKey: true }), false],
    ["K alone", key("k", {}), false],
    ["Ctrl+G", key("g", { ctrlKey: true }), false],
  ])("%s", (_n, e, want) => {
    expect(isSearchShortcut(e)).toBe(want);
  });
});

describe("web introduction addresses", () => {
  it("leaves every site link out while the site address is unset or not a web address", () => {
    expect(introLinks("", "ja")).toEqual([]);
    expect(introLinks("javascript:alert(1)", "en")).toEqual([]);
    expect(installerLink("", "6.2.0")).toBeNull();
    expect(storeLink("", "ja")).toBeNull();
    expect(storeLink("file:///etc/passwd", "ja")).toBeNull();
  });

  it("puts Japanese pages under the root and the others under /en", () => {
    expect(introLinks("https://maker.example/", "ja").map((l) => l.href)).toEqual([
      "https://maker.example/about/",
      "https://maker.example/about/#faq",
      "https://maker.example/about/#changelog",
      "https://maker.example/terms.html",
      "https://maker.example/privacy.html",
    ]);
    expect(introLinks("https://maker.example", "ko")[0].href).toBe("https://maker.example/en/about/");
  });

  it.each([
    ["ja", "ja-jp"],
    ["en", "en-us"],
    ["ko", "en-us"],
  ])("asks the store for its %s page in %s", (lang, hl) => {
    expect(new URL(storeLink("https://store.example/detail/9XYZ?mode=mini", lang)!).searchParams.get("hl")).toBe(hl);
    expect(new URL(storeLink("https://store.example/detail/9XYZ?mode=mini", lang)!).searchParams.get("mode")).toBe("mini");
  });

  it("names the installer by version", () => {
    expect(installerLink("https://maker.example/", "6.2.0")).toBe("https://maker.example/download/TORAVEL_6.2.0_x64-setup.exe");
  });
});

describe("changelog panel height", () => {
  it.each([
    [1000, 420],
    [436, 420],
    [300, 284],
    [150, 160],
  ])("with %i px above the row it is %i px", (room, h) => {
    expect(changelogPanelHeight(room)).toBe(h);
  });
});
