import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { listMatchLogs, upsertMatchLog } from "../../../lib/matchlog/matchLogStore";
import type { OpponentMap, PlayerRead } from "../../../lib/matchlog/playerRead";
import {
  configurePlayerReadsForTests,
  forgetPlaceholderLink,
  handleLastPlayerNames,
  handlePlayerNames,
  handleSf6SideChange,
  lastPlaceholderLinkForTests,
  lastPlayerRead,
  noteVersusScreen,
  placeholderNoteKey,
  playerReadState,
  playerReadsEnabled,
  rememberPlaceholderLink,
  restorePlayerReadCarry,
  setPendingNoteKey,
  subscribePlayerReadState,
  versusTime,
  type PlayerReadDeps,
} from "../../../lib/matchlog/playerReadSession";
import type { MatchLog, PlayerSide } from "../../../lib/matchlog/types";

const T0 = 1_800_000_000_000;
let now = T0;
let session: MemoryStorage;
let announced: (PlayerRead | null)[] = [];
let side: PlayerSide | null = null;
let sf6 = false;
let opps: OpponentMap = {};

function boot(over: Partial<PlayerReadDeps> = {}) {
  configurePlayerReadsForTests({
    now: () => now,
    session,
    readsEnabled: () => true,
    isSf6Build: () => sf6,
    settingsSide: () => "1P",
    sf6Side: () => side,
    sf6VsTime: () => null,
    opponents: () => opps,
    announce: (r) => announced.push(r),
    ...over,
  });
  restorePlayerReadCarry();
}

/** Left side "Lefty", right side the given names. */
const names = (...right: string[]) => ({ left: ["Lefty"], right, leftAll: ["Lefty"], rightAll: right, leftBy: ["ja"], rightBy: right.map(() => "ja") });

beforeEach(() => {
  now = T0;
  announced = [];
  side = null;
  sf6 = false;
  opps = { ABCDEFGHIJKL: { names: [{ name: "Kazumi", source: "wavu", seen: "2026-01-01T00:00:00.000Z" }] } };
  session = new MemoryStorage();
  configureStore({ storage: new MemoryStorage(), events: null, now: () => now, hasUserAgentData: () => false });
  boot();
});

afterEach(() => {
  delete (globalThis as { window?: unknown }).window;
});

describe("player-read state", () => {
  it("waits after a versus screen and settles on the read that follows", () => {
    let changes = 0;
    subscribePlayerReadState(() => changes++);
    noteVersusScreen("law");
    expect(playerReadState()).toEqual({ status: "loading", oppCharId: "law", at: T0 });
    now += 3000;
    handlePlayerNames(names("ABCD-EFGH-IJKL"), now);
    expect(playerReadState()).toEqual({
      status: "found", oppCharId: "law", at: T0 + 3000, noteKey: "ABCDEFGHIJKL", tekkenId: "ABCDEFGHIJKL", name: "Kazumi", score: 1,
    });
    expect(changes).toBe(2);
    expect(announced.map((r) => r?.tekkenId)).toEqual(["ABCDEFGHIJKL"]);
  });

  it("settles at once when the read came at most 10 s before the versus screen", () => {
    handlePlayerNames(names("Stranger", "Stranger"), now);
    now += 10_000;
    noteVersusScreen("law");
    expect(playerReadState()).toEqual({ status: "unknown", oppCharId: "law", at: now, name: "Stranger", matched: false, readAt: T0 });
    now += 1;
    noteVersusScreen("law");
    expect(playerReadState()).toMatchObject({ status: "loading" });
  });

  it("settles as none when the read gave nothing", () => {
    noteVersusScreen("law");
    handlePlayerNames({ left: [], right: [] }, now + 5);
    expect(playerReadState()).toEqual({ status: "none", oppCharId: "law", at: T0 + 5, readAt: T0 + 5 });
  });

  it("keeps no state where player reads are off, but still remembers the versus time", () => {
    boot({ readsEnabled: () => false });
    noteVersusScreen("law");
    expect(playerReadState()).toBeNull();
    expect(versusTime()).toBe(T0);
  });

  it.each([
    ['{"status":"found","oppCharId":"law","at":1}', true],
    ['{"status":"weird","oppCharId":"law","at":1}', false],
    ['{"status":"none","at":1}', false],
    ['{"status":"none","oppCharId":"law","at":"1"}', false],
    ["nope", false],
  ])("reads the stored state %s as valid: %s", (text, valid) => {
    session.setItem("toravel.playerReadState.v1", text);
    expect(playerReadState() !== null).toBe(valid);
  });

  it("is on in any desktop shell that reads names, Linux included", () => {
    expect(playerReadsEnabled()).toBe(false);
    (globalThis as { window?: unknown }).window = { __TORAVEL__: {}, navigator: { userAgent: "Mozilla/5.0 (X11; Linux x86_64)" } };
    expect(playerReadsEnabled()).toBe(true);
  });
});

describe("carry across a page reload", () => {
  it("restores the versus time and the read, and takes the native side's last names only when they are newer and fresh", () => {
    noteVersusScreen("law");
    handlePlayerNames(names("Stranger", "Stranger"), now + 1000);
    boot();
    expect(versusTime()).toBe(T0);
    expect(lastPlayerRead().read).toMatchObject({ name: "Stranger" });

    handleLastPlayerNames({ ...names("ABCD-EFGH-IJKL"), at: T0 + 1000 }); // not later than the last arrival
    expect(lastPlayerRead().read).toMatchObject({ name: "Stranger" });
    handleLastPlayerNames({ ...names("ABCD-EFGH-IJKL") }); // no time
    expect(lastPlayerRead().read).toMatchObject({ name: "Stranger" });
    handleLastPlayerNames({ ...names("ABCD-EFGH-IJKL"), at: T0 + 2000 });
    expect(lastPlayerRead().read).toMatchObject({ tekkenId: "ABCDEFGHIJKL", at: T0 + 2000 });
  });

  it("ignores the native side's last names from before the versus screen", () => {
    noteVersusScreen("law");
    boot();
    handleLastPlayerNames({ ...names("ABCD-EFGH-IJKL"), at: T0 - 10_001 });
    expect(lastPlayerRead().read).toBeNull();
    boot();
    handleLastPlayerNames({ ...names("ABCD-EFGH-IJKL"), at: T0 - 10_000 });
    expect(lastPlayerRead().read).toMatchObject({ tekkenId: "ABCDEFGHIJKL" });
  });

  it("forgets a carry without a numeric versus time", () => {
    session.setItem("toravel.playerReadCarry.v1", JSON.stringify({ vsAt: "x", read: { at: 1, name: "n", score: 0, matched: false } }));
    boot();
    expect(versusTime()).toBeNull();
    expect(lastPlayerRead().read).toBeNull();
  });
});

describe("Street Fighter 6 placeholders", () => {
  const placeholder = (id: string, msAgo: number, p: Partial<MatchLog> = {}): MatchLog => ({
    id, gameId: "sf6", oppCharId: "ryu", source: "auto", games: [], gamesFromImport: true, createdAt: new Date(now - msAgo).toISOString(), ...p,
  });
  beforeEach(() => {
    sf6 = true;
    opps = {};
  });

  it("gives the oldest open placeholder of the last 10 s the read's note key", () => {
    for (const r of [
      placeholder("stale", 10_001),
      placeholder("keyed", 9000, { oppNoteKey: "name:x" }),
      placeholder("imported", 8000, { wavuAt: ["2026-01-01T00:00:00.000Z"] }),
      placeholder("manual", 7000, { source: "manual" }),
      placeholder("target", 10_000),
      placeholder("later", 1000),
    ]) upsertMatchLog(r);
    handlePlayerNames(names("Stranger", "Stranger"), now);
    const byId = Object.fromEntries(listMatchLogs().map((r) => [r.id, r.oppNoteKey]));
    expect(byId).toEqual({ stale: undefined, keyed: "name:x", imported: undefined, manual: undefined, target: "name:Stranger", later: undefined });
    expect(lastPlaceholderLinkForTests()).toEqual({ logId: "target", key: "name:Stranger", vsAt: now - 10_000 });
    expect(placeholderNoteKey(now + 10_000)).toEqual({ key: "name:Stranger", by: "read" });
    expect(placeholderNoteKey(now + 10_001)).toBeNull();
    setPendingNoteKey({ at: now, key: "name:Picked" });
    expect(placeholderNoteKey(now + 10_000)).toEqual({ key: "name:Picked", by: "pending" });
  });

  it("reads the last record again when the side turns out different, even exactly 240 s later, and corrects the placeholder", () => {
    upsertMatchLog(placeholder("p", 2000));
    handlePlayerNames({ left: ["Alpha"], right: ["Bravo"], leftAll: ["Alpha", "Alpha"], rightAll: ["Bravo", "Bravo"] }, now);
    expect(listMatchLogs()[0].oppNoteKey).toBe("name:Bravo");
    side = "2P";
    now += 240_000;
    handleSf6SideChange();
    expect(listMatchLogs()[0].oppNoteKey).toBe("name:Alpha");
    expect(lastPlaceholderLinkForTests()).toMatchObject({ logId: "p", key: "name:Alpha" });
    expect(lastPlayerRead().read).toMatchObject({ name: "Alpha", at: now - 240_000 });
  });

  it("leaves the record alone once the user changed its key, and stops re-reading after 240 s", () => {
    upsertMatchLog(placeholder("p", 2000));
    handlePlayerNames({ left: ["Alpha"], right: ["Bravo"], leftAll: ["Alpha"], rightAll: ["Bravo"] }, now);
    upsertMatchLog({ ...listMatchLogs()[0], oppNoteKey: "name:Mine" });
    side = "2P";
    handleSf6SideChange();
    expect(listMatchLogs()[0].oppNoteKey).toBe("name:Mine");

    side = "1P";
    now += 240_001;
    handleSf6SideChange();
    expect(lastPlayerRead().read).toMatchObject({ name: "Alpha" });
  });

  it.each([
    [10_000, "Alpha"],
    [10_001, "Bravo"],
  ])("on a side change settles again a state %i ms older than the last record (then reads %s)", (gap, name) => {
    noteVersusScreen("ryu");
    const pair = { left: ["Alpha"], right: ["Bravo"], leftAll: ["Alpha"], rightAll: ["Bravo"] };
    handlePlayerNames(pair, now);
    now += gap;
    handlePlayerNames(pair, now);
    expect(playerReadState()).toMatchObject({ name: "Bravo", at: now - gap });
    side = "2P";
    handleSf6SideChange();
    expect(playerReadState()).toMatchObject({ status: "unknown", name });
  });

  it("forgets a link only for its own record id, or always without an id", () => {
    rememberPlaceholderLink("a", "name:x", 1);
    forgetPlaceholderLink("b");
    expect(lastPlaceholderLinkForTests()).not.toBeNull();
    forgetPlaceholderLink("a");
    expect(lastPlaceholderLinkForTests()).toBeNull();
    rememberPlaceholderLink("a", "name:x", 1);
    forgetPlaceholderLink();
    expect(lastPlaceholderLinkForTests()).toBeNull();
  });
});
