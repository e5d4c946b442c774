import { beforeEach, describe, expect, it } from "vitest";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { deleteMatchLog, listMatchLogs, upsertMatchLog } from "../../../lib/matchlog/matchLogStore";
import type { OpponentMap } from "../../../lib/matchlog/playerRead";
import {
  configurePlayerReadsForTests,
  handlePlayerNames,
  playerReadState,
  restorePlayerReadCarry,
  setPendingNoteKey,
} from "../../../lib/matchlog/playerReadSession";
import {
  SCAN_STATE_KEY,
  configureTrackerForTests,
  dispatchScanEvent,
  noteVs,
  readScanState,
  roundMarksEvent,
  trackerState,
  transition,
} from "../../../lib/matchlog/tracker";
import type { MatchLog } from "../../../lib/matchlog/types";

const T0 = Date.parse("2026-06-01T10:00:00.000Z");
let now = T0;
let session: MemoryStorage;
let saves: string[] = [];
let tracked: unknown[] = [];
let ids = 0;
let opps: OpponentMap = {};

function boot() {
  configureTrackerForTests({
    now: () => now,
    session,
    newId: () => `mlog-${++ids}`,
    upsertMatchLog: (r) => {
      saves.push(r.id);
      upsertMatchLog(r);
    },
    track: (name, props) => tracked.push([name, props]),
    installationId: () => "inst0001",
  });
  configurePlayerReadsForTests({
    now: () => now,
    session,
    readsEnabled: () => true,
    isSf6Build: () => false,
    settingsSide: () => "1P",
    opponents: () => opps,
  });
  restorePlayerReadCarry();
}

beforeEach(() => {
  now = T0;
  ids = 0;
  saves = [];
  tracked = [];
  opps = {};
  session = new MemoryStorage();
  configureStore({
    storage: new MemoryStorage(undefined, {
      "toravel.games.v1": JSON.stringify([{ id: "tekken8", name: "Tekken 8", slug: "tekken8" }]),
    }),
    events: null,
    now: () => now,
    hasUserAgentData: () => false,
  });
  boot();
});

/**
 * Steps: "vs OPP [YOUR]", a round-marks reading "WLW" (with " ranked"), "away", "reload"
 * (a page reload: memory is gone, session storage stays), "manual" (the user takes the newest
 * record over in the editor), "+N" (N seconds pass).
 */
function run(steps: string[]) {
  for (const step of steps) {
    const [head, ...rest] = step.split(" ");
    if (head === "vs") noteVs(rest[0], rest[1]);
    else if (head === "away") dispatchScanEvent({ type: "away" });
    else if (head === "reload") boot();
    else if (head === "manual") {
      const r = listMatchLogs().at(-1)!;
      upsertMatchLog({ ...r, source: "manual" });
    } else if (head.startsWith("+")) now += Number(head.slice(1)) * 1000;
    else {
      const ev = roundMarksEvent({ games: head, ranked: rest[0] === "ranked", capped: false });
      if (ev) dispatchScanEvent(ev);
    }
    now += 1000;
  }
  return listMatchLogs().map((r) => ({ id: r.id, opp: r.oppCharId, your: r.yourCharId, games: (r.games ?? []).join(""), result: r.result, mode: r.onlineMode }));
}

const W = "win", L = "loss";
const g = (s: string) => Array.from(s, (c) => (c === "W" ? W : L)).join("");

describe("match-session tracker, as event sequences", () => {
  const cases: [string, string[], { id: string; opp: string; games: string; result: string; mode: string }[], string[]][] = [
    [
      "W, WL, WLW after one versus screen make one record saved three times",
      ["vs law jin", "W", "WL", "WLW"],
      [{ id: "mlog-1", opp: "law", games: g("WLW"), result: "win", mode: "unranked" }],
      ["mlog-1", "mlog-1", "mlog-1"],
    ],
    [
      "the same reading twice saves once",
      ["vs law", "WL", "WL"],
      [{ id: "mlog-1", opp: "law", games: g("WL"), result: "draw", mode: "unranked" }],
      ["mlog-1"],
    ],
    [
      "fewer games open a new record",
      ["vs law", "WL", "W"],
      [
        { id: "mlog-1", opp: "law", games: g("WL"), result: "draw", mode: "unranked" },
        { id: "mlog-2", opp: "law", games: g("W"), result: "win", mode: "unranked" },
      ],
      ["mlog-1", "mlog-2"],
    ],
    [
      "different games of the same length open a new record",
      ["vs law", "WL", "LL"],
      [
        { id: "mlog-1", opp: "law", games: g("WL"), result: "draw", mode: "unranked" },
        { id: "mlog-2", opp: "law", games: g("LL"), result: "loss", mode: "unranked" },
      ],
      ["mlog-1", "mlog-2"],
    ],
    [
      "a versus screen with the same opponent between two readings of W is a rematch",
      ["vs law", "W", "vs law", "W"],
      [
        { id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "unranked" },
        { id: "mlog-2", opp: "law", games: g("W"), result: "win", mode: "unranked" },
      ],
      ["mlog-1", "mlog-2"],
    ],
    [
      "a versus screen with the same opponent does not stop a match that goes on",
      ["vs law", "W", "vs law", "WL"],
      [{ id: "mlog-1", opp: "law", games: g("WL"), result: "draw", mode: "unranked" }],
      ["mlog-1", "mlog-1"],
    ],
    [
      "another opponent closes the session at the versus screen",
      ["vs law", "W", "vs king", "WL"],
      [
        { id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "unranked" },
        { id: "mlog-2", opp: "king", games: g("WL"), result: "draw", mode: "unranked" },
      ],
      ["mlog-1", "mlog-2"],
    ],
    [
      "an unranked session becomes ranked on a ranked reading of the same games",
      ["vs law", "W", "W ranked"],
      [{ id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "ranked" }],
      ["mlog-1", "mlog-1"],
    ],
    [
      "a ranked session never returns to unranked",
      ["vs law", "W ranked", "W", "WL"],
      [{ id: "mlog-1", opp: "law", games: g("WL"), result: "draw", mode: "ranked" }],
      ["mlog-1", "mlog-1"],
    ],
    [
      "a new match takes the reading's own mode, not the old session's",
      ["vs law", "W ranked", "vs law", "L"],
      [
        { id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "ranked" },
        { id: "mlog-2", opp: "law", games: g("L"), result: "loss", mode: "unranked" },
      ],
      ["mlog-1", "mlog-2"],
    ],
    ["a reading before any versus screen records nothing", ["W", "WL"], [], []],
    [
      "a reading after an away event continues the session",
      ["vs law", "W", "away", "WW"],
      [{ id: "mlog-1", opp: "law", games: g("WW"), result: "win", mode: "unranked" }],
      ["mlog-1", "mlog-1"],
    ],
    [
      "a page reload does not forget a versus screen seen before it",
      ["vs law", "reload", "W", "reload", "WW"],
      [{ id: "mlog-1", opp: "law", games: g("WW"), result: "win", mode: "unranked" }],
      ["mlog-1", "mlog-1"],
    ],
    [
      "a record taken over in the editor is not extended",
      ["vs law", "W", "manual", "WL", "WLL"],
      [{ id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "unranked" }],
      ["mlog-1"],
    ],
    [
      "an empty reading sends nothing",
      ["vs law", "", "W"],
      [{ id: "mlog-1", opp: "law", games: g("W"), result: "win", mode: "unranked" }],
      ["mlog-1"],
    ],
  ];
  it.each(cases)("%s", (_label, steps, records, saved) => {
    expect(run(steps).map(({ your: _y, ...r }) => r)).toEqual(records);
    expect(saves).toEqual(saved);
    expect(tracked.length).toBe(records.length);
  });

  it("does not bring back a record the user deleted while its match went on", () => {
    run(["vs law", "W"]);
    deleteMatchLog("mlog-1");
    run(["WL", "WLW"]);
    expect(listMatchLogs()).toEqual([]);
  });

  it("keeps the stored games as the prefix and appends only the games beyond them", () => {
    run(["vs law", "W"]);
    const r = listMatchLogs()[0];
    upsertMatchLog({ ...r, games: [W, W] as MatchLog["games"] }); // corrected by an import, still "auto"
    run(["WL", "WLL"]);
    expect(listMatchLogs()[0]).toMatchObject({ games: [W, W, L], result: "win" });
  });

  it("records the characters of the versus screen and the game entry in force", () => {
    run(["vs law jin", "W"]);
    expect(listMatchLogs()[0]).toMatchObject({ gameId: "tekken8", yourCharId: "jin", oppCharId: "law", source: "auto", createdAt: new Date(T0 + 1000).toISOString() });
    expect(tracked).toEqual([["match_log_auto_created", { source: "unranked" }]]);
  });
});

describe("player read on the first save", () => {
  const names = (opp: string[]) => ({ left: ["Me"], right: opp, leftAll: ["Me"], rightAll: opp, leftBy: ["ja"], rightBy: opp.map(() => "ja") });
  beforeEach(() => {
    opps = { ABCDEFGHIJKL: { names: [{ name: "Kazumi", source: "wavu", seen: "2026-01-01T00:00:00.000Z" }] } };
  });

  it("stores the matched name, the read pick and the raw reads of a ranked match", () => {
    noteVs("law");
    now += 2000;
    handlePlayerNames(names(["Kazumj"]), now);
    expect(playerReadState()).toMatchObject({ status: "found", noteKey: "ABCDEFGHIJKL" });
    run(["W ranked", "WW ranked"]);
    const r = listMatchLogs()[0];
    expect(r).toMatchObject({
      oppName: "Kazumi",
      oppReadPick: { tekkenId: "ABCDEFGHIJKL", name: "Kazumi", score: 0.833 },
      yourNameReads: ["Me"],
      oppNameReads: ["Kazumj"],
      oppNameVotes: [{ t: "Kazumj", by: "ja" }],
      nameReadBy: "inst0001",
    });
    expect(r.oppTekkenId).toBeUndefined();
    expect(r.oppNoteKey).toBeUndefined();
  });

  it("stores the online id of an unranked match", () => {
    noteVs("law");
    handlePlayerNames(names(["ABCD-EFGH-IJKL"]), now);
    run(["W"]);
    expect(listMatchLogs()[0]).toMatchObject({ oppTekkenId: "ABCDEFGHIJKL", oppName: "Kazumi" });
    expect(listMatchLogs()[0].oppReadPick).toBeUndefined();
  });

  it("keys an unknown guessed name as a name: note key", () => {
    noteVs("law");
    handlePlayerNames(names(["Stranger", "Stranger"]), now);
    run(["W"]);
    const r = listMatchLogs()[0];
    expect(r.oppNoteKey).toBe("name:Stranger");
    expect(r.oppName).toBeUndefined();
  });

  it("does not store a read that arrived more than 10 s before the versus screen", () => {
    handlePlayerNames(names(["ABCD-EFGH-IJKL"]), now);
    now += 11_000;
    noteVs("law");
    run(["W"]);
    const r = listMatchLogs()[0];
    expect(r.oppTekkenId).toBeUndefined();
    expect(r.oppNameReads).toBeUndefined();
  });

  it.each([
    ["a read", ["ABCD-EFGH-IJKL"], null, { oppTekkenId: "ABCDEFGHIJKL", oppNameReads: ["ABCD-EFGH-IJKL"] }],
    ["a pending note key from the sheet", ["Stranger"], "name:Chosen", { oppNoteKey: "name:Chosen" }],
  ])("stores %s that came exactly 10 s before the versus screen", (_, read, pendingKey, want) => {
    handlePlayerNames(names(read), now);
    now += 10_000;
    noteVs("law");
    if (pendingKey) setPendingNoteKey({ at: now - 10_000, key: pendingKey });
    run(["W"]);
    expect(listMatchLogs()[0]).toMatchObject(want);
  });

  it("stores a read that arrived 11 s after the versus screen: it belongs to that screen", () => {
    noteVs("law");
    now += 11_000;
    handlePlayerNames(names(["ABCD-EFGH-IJKL"]), now);
    run(["W"]);
    expect(listMatchLogs()[0]).toMatchObject({ oppTekkenId: "ABCDEFGHIJKL", oppNameReads: ["ABCD-EFGH-IJKL"] });
  });

  it("lets a pending note key from the sheet override the read, and clears it", () => {
    noteVs("law");
    handlePlayerNames(names(["Stranger"]), now);
    setPendingNoteKey({ at: now, key: "name:Chosen" });
    run(["W"]);
    expect(listMatchLogs()[0].oppNoteKey).toBe("name:Chosen");
    expect(session.getItem("toravel.playerNoteKeyPending")).toBeNull();
  });

  it("applies the read only once, so a later read does not change the record", () => {
    noteVs("law");
    run(["W"]);
    handlePlayerNames(names(["ABCD-EFGH-IJKL"]), now);
    run(["WW"]);
    expect(listMatchLogs()[0].oppTekkenId).toBeUndefined();
  });
});

describe("stored tracker state", () => {
  it.each([
    [null, { vsSince: true }],
    ["not json", { vsSince: true }],
    ["[1]", { vsSince: true }],
    [JSON.stringify({ vsSince: false, seen: { oppCharId: "law", yourCharId: "" } }), { vsSince: false, seen: { oppCharId: "law" } }],
    [JSON.stringify({ vsSince: "no", seen: { oppCharId: "" } }), { vsSince: true }],
    [
      JSON.stringify({ session: { id: "mlog-1", oppCharId: "law", createdAt: "t", mode: "ranked", games: ["win", "tie"] } }),
      { vsSince: true },
    ],
    [
      JSON.stringify({ session: { id: "mlog-1", oppCharId: "law", createdAt: "t", mode: "casual", games: ["win"] } }),
      { vsSince: true },
    ],
    [
      JSON.stringify({ session: { id: "mlog-1", oppCharId: "law", yourCharId: "jin", createdAt: "t", mode: "ranked", games: ["win"] } }),
      { vsSince: true, session: { id: "mlog-1", oppCharId: "law", yourCharId: "jin", createdAt: "t", mode: "ranked", games: ["win"] } },
    ],
  ])("reads %s as %j", (text, want) => {
    expect(readScanState(text)).toEqual(want);
  });

  it("writes the state after every event", () => {
    noteVs("law");
    expect(JSON.parse(session.getItem(SCAN_STATE_KEY)!)).toEqual({ seen: { oppCharId: "law" }, vsSince: true });
    dispatchScanEvent({ type: "away" });
    expect(trackerState()).toEqual({ seen: { oppCharId: "law" }, vsSince: true });
  });

  it.each([
    [{ games: "WLx", ranked: true, capped: true }, { type: "result", games: ["win", "loss", "loss"], mode: "ranked" }],
    [{ games: "W" }, { type: "result", games: ["win"], mode: "unranked" }],
    [{ games: null }, { type: "away" }],
    [{}, { type: "away" }],
    [{ games: "" }, null],
    ["WL", null],
  ])("round marks %j send %j", (payload, want) => {
    expect(roundMarksEvent(payload)).toEqual(want);
  });

  it("is a pure transition", () => {
    const s0 = { vsSince: true };
    const out = transition(s0, { type: "vs", oppCharId: "law" }, 0, () => "x");
    expect(s0).toEqual({ vsSince: true });
    expect(out.save).toBeUndefined();
  });
});
