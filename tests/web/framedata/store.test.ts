import { beforeEach, describe, expect, it } from "vitest";
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import * as fd from "../../../lib/framedata/framedata";
import { loadStanceGlossary } from "../../../lib/framedata/stanceGlossary";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { folderFetch, memoryFetch } from "./folderFetch";

const FIXTURE = join(import.meta.dirname, "fixtures", "synthetic");
const fixtureFiles = (): Record<string, unknown> => {
  const out: Record<string, unknown> = {};
  for (const f of readdirSync(FIXTURE)) if (f.endsWith(".json")) out[f] = readFileSync(join(FIXTURE, f), "utf8");
  return out;
};

async function loadAll() {
  await Promise.all([fd.loadRoster(), fd.loadNames(), fd.loadReadings(), fd.loadHitStates(), fd.loadHidden(), fd.loadTransitions(), fd.loadMoveDetails(), loadStanceGlossary()]);
}

beforeEach(() => {
  configureStore({ storage: new MemoryStorage() });
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
});

describe("loadMoves on the synthetic fixture", () => {
  it("remaps ids, drops ledger duplicates, adds the low parry and places transitions", async () => {
    const list = await fd.loadMoves("jin");
    expect(list.map((m) => m.id)).toEqual([
      "Jin-1", "Jin-1,2", "Jin-1,2~b", "Jin-df+1", "Jin-2", "Jin-2~f", "Jin-2", "Jin-1+2", "Jin-b+4", "Jin-d+1",
      "Jin-H.2", "Jin-ZEN.1", "Jin-ZEN.2", "Jin-db+3", "Jin-DF", "Jin-1,2~b~f",
    ]);
    const parry = list.find((m) => m.id === "Jin-DF");
    expect(parry).toMatchObject({ cmd: "DF", name: "Low Parry", lvl: "r(l)", dmg: "0", hit: "+51a(+35)", suF: null, blkF: null, tags: {}, su: "" });
    expect(list.find((m) => m.id === "Jin-1+2")?.cmd).toBe("1+2");
  });

  it.each([
    ["devil-jin", "has its own DF row", ["Devil Jin-1", "Devil Jin-DF"]],
    ["jack-8", "takes the character part before the command", ["Jack-8-1", "Jack-8-hFC.2,1", "Jack-8-DF"]],
  ])("%s %s", async (id, _why, ids) => {
    expect((await fd.loadMoves(id)).map((m) => m.id)).toEqual(ids);
  });

  it("adds no low parry to a list without a row whose id ends in its command", async () => {
    const files = fixtureFiles();
    files["leroy.json"] = { id: "leroy", moves: [{ id: "Leroy-jab", cmd: "1", name: "Jab" }] };
    configureFrameData({ fetch: memoryFetch(files), base: "/framedata/t8", game: "tekken8" });
    expect((await fd.loadMoves("leroy")).map((m) => m.id)).toEqual(["Leroy-jab"]);
  });

  it("answers a missing or unreadable file with an empty list and tries again on the next call", async () => {
    const files = fixtureFiles();
    const log: string[] = [];
    configureFrameData({ fetch: memoryFetch(files, log), base: "/framedata/t8", game: "tekken8" });
    expect(await fd.loadMoves("broken")).toEqual([]);
    expect(await fd.loadMoves("nobody")).toEqual([]);
    files["broken.json"] = { id: "broken", moves: [{ id: "Broken-1", cmd: "1" }] };
    expect((await fd.loadMoves("broken")).map((m) => m.id)).toEqual(["Broken-1", "Broken-DF"]);
    await fd.loadMoves("broken");
    expect(log.filter((u) => u.endsWith("/broken.json"))).toHaveLength(2);
  });

  it("reloads the ledgers after a write: hidden moves at once, duplicates with fresh move lists", async () => {
    const files = fixtureFiles();
    configureFrameData({ fetch: memoryFetch(files), base: "/framedata/t8", game: "tekken8" });
    await fd.loadHidden();
    expect((await fd.loadMoves("jin")).some((m) => m.id === "Jin-3")).toBe(false);
    files["ja-hidden.json"] = { "Jin-1": "submove" };
    files["dup-resolved.json"] = { "Jin-2#4": "dup" };
    await fd.reloadHidden();
    expect([fd.isHidden("Jin-1"), fd.isHidden("Jin-b+4")]).toEqual([true, false]);
    await fd.reloadDupResolved();
    const ids = (await fd.loadMoves("jin")).map((m) => `${m.id}#${m.num}`);
    expect(ids).toContain("Jin-3#6");
    expect(ids).not.toContain("Jin-2#4");
  });

  it("shares one fetch between concurrent callers", async () => {
    const log: string[] = [];
    configureFrameData({ fetch: folderFetch(FIXTURE, log), base: "/framedata/t8", game: "tekken8" });
    const [a, b] = await Promise.all([fd.loadMoves("lee"), fd.loadMoves("lee"), fd.loadRoster(), fd.loadRoster()]);
    expect(a).toBe(b);
    expect(log.filter((u) => u.endsWith("/lee.json"))).toHaveLength(1);
    expect(log.filter((u) => u.endsWith("/index.json"))).toHaveLength(1);
  });

  it("asks for the character's file while the layers it is read with are still on their way", async () => {
    const inner = folderFetch(FIXTURE);
    const held: Array<() => void> = [];
    const asked: string[] = [];
    const layers = ["dup-resolved.json", "id-remap.json", "transitions.json"];
    configureFrameData({
      fetch: (url) => {
        asked.push(url.split("/").pop()!);
        if (!layers.some((f) => url.endsWith("/" + f))) return inner(url);
        return new Promise((resolve) => held.push(() => resolve(inner(url))));
      },
      base: "/framedata/t8",
      game: "tekken8",
    });
    const list = fd.loadMoves("jin");
    await new Promise((r) => setTimeout(r, 0));
    expect(asked).toContain("jin.json");
    for (const go of held) go();
    // Read with the layers all the same: the duplicate the ledger drops stays out.
    expect((await list).map((m) => `${m.id}#${m.num}`)).not.toContain("Jin-3#6");
  });

  it("answers a list as ready to show only once it and every layer it is shown with are in", async () => {
    expect(fd.movesShownCached("jin")).toBeNull();
    await fd.loadMoves("jin");
    expect(fd.movesShownCached("jin")).toBeNull();
    await Promise.all([fd.loadRoster(), fd.loadNames(), fd.loadReadings(), fd.loadHidden(), fd.loadStanceEnglish()]);
    expect(fd.movesShownCached("jin")).toBeNull();
    await fd.loadMoveDetails();
    expect(fd.movesShownCached("jin")).toBe(await fd.loadMoves("jin"));
    // A new source forgets the layers: nothing is ready until they are read again.
    configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
    expect(fd.movesShownCached("jin")).toBeNull();
  });

  it("treats every missing layer as empty", async () => {
    configureFrameData({ fetch: memoryFetch({ "index.json": { characters: [{ id: "x", wavuName: "X" }] }, "x.json": { moves: [{ id: "X-1", cmd: "1", name: "One" }] } }), base: "/framedata/t8", game: "tekken8" });
    await Promise.all([loadAll(), fd.loadResolvedNames()]);
    expect(await fd.loadMoves("x")).toHaveLength(2);
    expect(fd.moveDisplayName("X-1", "en")).toBeUndefined();
    expect(fd.hasJaName("X-1")).toBe(true);
    expect(fd.relatedMoves("X-1")).toEqual([{ id: "X-1" }]);
    expect(fd.hitStateOf("X-1")).toBeUndefined();
  });

  it("fetches only the roster, the character files and the legacy names in the Street Fighter 6 build", async () => {
    const log: string[] = [];
    configureFrameData({ fetch: folderFetch(FIXTURE, log), base: "/framedata/sf6", game: "sf6" });
    await loadAll();
    await fd.loadMoves("jin");
    expect(log.map((u) => u.replace("/framedata/sf6/", "")).sort()).toEqual(["index.json", "ja-names.json", "jin.json"]);
    expect((await fd.loadMoves("jin")).some((m) => m.cmd === "DF")).toBe(false);
  });
});

describe("names and facts of a move", () => {
  beforeEach(loadAll);

  it.each([
    ["Jin-1", "ジャブ（上書き）", "Jab (official)"],
    ["Jin-1+2", "リマップ", undefined],
    ["Jin-d+1", "しゃがみジャブ", "Crouch Jab (auto)"],
    ["Jin-2", "ライトジャブ", "Right Jab (override)"],
    ["Jin-1,2~b", "後退", "Step Back"],
    ["Jin-DF", "下段捌き", "Low Parry"],
    ["Jin-H.2", "ヒートツー（ヒート）", undefined],
    ["Devil Jin-1", undefined, undefined],
  ])("names %s in Japanese and English", (id, ja, en) => {
    expect(fd.moveDisplayName(id, "ja")).toBe(ja);
    expect(fd.moveDisplayName(id, "en")).toBe(en);
    expect(fd.moveDisplayName(id, "ko")).toBe(en);
  });

  it("knows which moves lack a Japanese name, are hidden or consume Heat", () => {
    expect(fd.hasJaName("Devil Jin-1")).toBe(false);
    expect(fd.hasJaName("Jin-DF")).toBe(true);
    expect(fd.isHidden("Jin-b+4")).toBe(true);
    expect(fd.isHidden("Jin-1")).toBe(false);
    expect(fd.isHeatConsumer("Jin-df+1")).toBe(true);
  });

  it("reads the first reading layer before the official one", () => {
    expect(fd.moveReading("Jin-1,2")).toBe("わんつー");
    expect(fd.moveReading("Jin-df+1")).toBe("みどるぱんち");
  });

  it("keeps a tornado in the base layer and otherwise overlays the hand-audited state", () => {
    expect(fd.hitStateOf("Jin-1")).toEqual({ nh: "トルネード", ch: null });
    expect(fd.hitStateOf("Jin-1,2")).toEqual({ nh: "浮き", ch: "ダウン", fu: true });
    expect(fd.hitStateOf("Jin-df+1")).toEqual({ nh: null, ch: "ダウン" });
    fd.setManualHitState("Jin-df+1", "浮き");
    expect(fd.hitStateOf("Jin-df+1")).toEqual({ nh: "浮き", ch: "ダウン" });
    expect([fd.manualHitState("Jin-df+1"), fd.baseHitState("Jin-df+1")]).toEqual(["浮き", null]);
    fd.setManualHitState("Jin-df+1", "");
    expect(fd.manualHitState("Jin-df+1")).toBeNull();
  });

  it("merges rows sharing an id into the most complete one and finds a move by command", async () => {
    const list = await fd.loadMoves("jin");
    const two = fd.findMove(list, "Jin-2");
    expect(two?.name).toBe("Right Jab");
    expect(two?.mergedRows?.map((r) => r.num)).toEqual([4, 5]);
    expect(fd.findMove(list, "Jin-1")?.mergedRows).toBeUndefined();
    expect(fd.findMove(list, "df+1")?.id).toBe("Jin-df+1");
    expect(fd.findMove(list, "nothing")).toBeUndefined();
  });

  it.each([
    [null, "none"], [0, "positive"], [5, "positive"], [-1, "none"], [-9, "none"], [-10, "caution"], [-14, "caution"],
    [-15, "danger"], [-30, "danger"],
  ])("colours a block frame of %s as %s", (frame, role) => {
    expect(fd.blockColor(frame as number | null)).toBe(role);
  });

  it.each([
    [{ blkF: 3, blk: "-1" }, 3],
    [{ blkF: null, blk: "-9~-8" }, -9],
    [{ blkF: null, blk: "+3c" }, 3],
    [{ blkF: null, blk: "!" }, null],
  ])("reads the block frame of %j as %s", (move, frame) => {
    expect(fd.blockFrameOf(move)).toBe(frame);
  });

  it("finds characters by any of their names and keys by the longest wiki name", () => {
    expect(fd.characterIdByName("DVJ")).toBe("devil-jin");
    expect(fd.characterIdByName("jack 8")).toBe("jack-8");
    expect(fd.characterIdByName("Devil-Jin")).toBe("devil-jin");
    expect(fd.characterIdByName("nobody")).toBeNull();
    expect(
      ["Jin-1", "Devil Jin-1", "Lee-1", "Leroy-1", "Jack-8-hFC.2,1", "Jinx-1", "Leroy"].map(fd.characterOfMove),
    ).toEqual(["jin", "devil-jin", "lee", "leroy", "jack-8", null, "leroy"]);
  });

  it("builds the wiki's move-list address of a move", () => {
    expect(fd.wikiMoveListUrl("Devil Jin-1,2")).toBe("https://wavu.wiki/t/Devil_Jin_movelist#Devil_Jin-1%2C2");
    expect(fd.wikiMoveListUrl("Jack-8")).toBe("https://wavu.wiki/t/Jack-8_movelist");
  });

  it("tells buff and stance moves apart by their prefixes", () => {
    const m = (id: string, cmd: string) => ({ id, cmd });
    expect(fd.isBuffMove(m("Jin-H.2", "H.2"))).toBe(true);
    expect(fd.isBuffMove(m("Jin-ZEN.1", "ZEN.1"))).toBe(false);
    expect(fd.isBuffMove(m("Jin-d+3,H.2", "d+3,H.2"))).toBe(true);
    expect(fd.isStanceMove(m("Jin-ZEN.1", "ZEN.1"))).toBe(true);
    expect(fd.isStanceMove(m("Jin-H.ZEN.1", "H.ZEN.1"))).toBe(true);
    expect(fd.isStanceMove(m("Jin-FC.1", "FC.1"))).toBe(false);
    expect(fd.isStanceMove(m("Jin-df+2+4", "df+2+4"))).toBe(true);
    expect(fd.hasBuffState(" Bryan ")).toBe(true);
    expect(fd.hasBuffState("Jin")).toBe(false);
  });
});

describe("related moves", () => {
  it("is null until the resolved names are loaded", async () => {
    await fd.loadRoster();
    expect(fd.relatedMoves("Jin-1")).toBeNull();
  });

  it("follows groups, stages and one name link, then adds transition children, shortest first", async () => {
    await Promise.all([fd.loadRoster(), fd.loadTransitions(), fd.loadResolvedNames()]);
    expect(fd.relatedMoves("Jin-1")?.map((r) => r.id)).toEqual(["Jin-1", "Jin-df+1", "Devil Jin-1", "Jin-1,2", "Jin-1,2~b"]);
    expect(fd.relatedMoves("Jin-1,2~b")?.map((r) => r.id)).toEqual([
      "Jin-1", "Jin-df+1", "Devil Jin-1", "Jin-1,2", "Jin-1,2~b", "Jin-1,2~b~f",
    ]);
    expect(fd.relatedMoves("Jin-H.2")?.map((r) => r.id)).toEqual(["Jin-2", "Jin-2~f", "Jin-H.2"]);
  });
});

describe("default move cards", () => {
  it("builds the level, advantage, tag and stance cards of a new sheet", async () => {
    await loadAll();
    const cards = fd.defaultMoveCards("sheet-1", await fd.loadMoves("jin"));
    expect(cards.map((c) => [c.label, c.lines?.map((l) => l.moveRef)])).toEqual([
      ["下段", ["Jin-db+3"]],
      ["ガードで有利", ["Jin-1,2"]],
      ["ヒート", ["Jin-1+2"]],
      ["残心", ["Jin-ZEN.1", "Jin-ZEN.2"]],
    ]);
    expect(cards[1]).toMatchObject({ sheetId: "sheet-1", size: "small", order: 1, tab: "moves", isAux: false });
    expect(cards[3].lines?.[0]).toMatchObject({ cardId: cards[3].id, text: "前一", pinned: false, order: 0, cmd: "ZEN.1" });
    expect(fd.defaultMoveCards("sheet-1", [])).toEqual([]);
  });
});

describe("the services the store's repairs take", () => {
  it("answer from the frame-data store", async () => {
    const { frameDataServices: s } = await import("../../../lib/framedata/frameDataServices");
    await s.loadDefaultCardData();
    expect(await s.rosterIdForName("Devil Jin")).toBe("devil-jin");
    expect(s.rosterIdOfMove("Jack-8-1")).toBe("jack-8");
    expect([s.japaneseNameOf("Jin"), s.japaneseNameOf("Lee")]).toEqual(["ジン", "Lee"]);
    expect([s.hasBuffPlan("bryan"), s.buffPlanLabel()]).toEqual([true, "強化状態プラン"]);
    const cards = s.defaultMoveCards("sheet-9", await s.loadMoves("jin"));
    expect(cards.map((c) => c.label)).toContain("ガードで有利");
  });
});
