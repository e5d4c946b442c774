import { describe, expect, it } from "vitest";
import { sf6Transition, type Sf6Context, type Sf6Effect, type Sf6Sighting, type Sf6VersusState } from "../../../lib/matchlog/sf6Versus";
import type { MatchLog } from "../../../lib/matchlog/types";

const T0 = 1_700_000_000_000;
const IDS: Record<string, string> = { Ryu: "c-ryu", Ken: "c-ken" };

function ctx(over: Partial<Sf6Context> & { logs?: MatchLog[] } = {}): Sf6Context {
  const logs = over.logs ?? [];
  let n = 0;
  return {
    now: T0,
    linkOn: true,
    characterIdOf: (en) => IDS[en] ?? null,
    record: (id) => logs.find((r) => r.id === id),
    noteKey: () => null,
    pending: false,
    newId: () => `m${++n}`,
    ...over,
  };
}

const fresh: Sf6VersusState = { versus: null, lastPlaceholder: null };
const seenVs = (over: Partial<Extract<Sf6Sighting, { type: "versus" }>> = {}): Sf6Sighting => ({
  type: "versus", leftEn: "Ryu", rightEn: "Ken", youLeft: true, decided: true, gameId: "g1", ...over,
});

/** Feeds the sightings one after another at the given times; returns the last step and all effects. */
function run(steps: Array<[Sf6Sighting, Partial<Sf6Context>?]>, logs: MatchLog[] = []) {
  let state = fresh;
  const effects: Sf6Effect[] = [];
  let last!: ReturnType<typeof sf6Transition>;
  for (const [s, over] of steps) {
    last = sf6Transition(state, s, ctx({ logs, ...over }));
    state = last.state;
    effects.push(...last.effects);
  }
  return { last, effects, saves: effects.filter((e): e is Extract<Sf6Effect, { type: "save" }> => e.type === "save").map((e) => e.record) };
}

describe("Street Fighter 6 versus in the match log", () => {
  it.each([
    ["the side is undecided", seenVs({ decided: false }), {}],
    ["the battle-log link is off", seenVs(), { linkOn: false }],
    ["a character has no entry", seenVs({ rightEn: "Luke" }), {}],
    ["no game entry is in force", seenVs({ gameId: undefined }), {}],
  ])("makes no placeholder when %s", (_, vs, over) => {
    const { saves, last } = run([[vs], [{ type: "result" }, over]]);
    expect(saves).toEqual([]);
    expect(last.state.versus?.resulted).toBe(true);
  });

  it("counts a second result screen of the same versus on its record and writes nothing more", () => {
    const { saves, effects } = run([[seenVs()], [{ type: "result" }], [{ type: "result" }]]);
    expect(saves).toHaveLength(1);
    expect(effects.filter((e) => e.type === "resultSeen")).toEqual([{ type: "resultSeen", logId: "m1" }, { type: "resultSeen", logId: "m1" }]);
  });

  it("puts a read note key on the placeholder, links it to the read and clears a pending key", () => {
    const { effects, saves } = run([[seenVs()], [{ type: "result" }, { noteKey: () => ({ key: "wavu:AB", by: "read" }), pending: true }]]);
    expect(saves[0]).toMatchObject({ id: "m1", oppNoteKey: "wavu:AB", yourCharId: "c-ryu", oppCharId: "c-ken", createdAt: new Date(T0).toISOString() });
    expect(effects.map((e) => e.type)).toEqual(["versusTime", "forgetLink", "side", "linkRead", "clearPending", "save", "resultSeen"]);
  });

  it("moves the placeholder to the characters of the sheets opened, but never an imported record", () => {
    const logs: MatchLog[] = [];
    const made = run([[seenVs()], [{ type: "result" }]], logs);
    logs.push(made.saves[0]);
    const state = made.last.state;
    const sheets: Sf6Sighting = { type: "sheets", yourCharId: "c-ken", oppCharId: "c-ryu" };
    expect(sf6Transition(state, sheets, ctx({ logs })).effects).toEqual([{ type: "save", record: { ...logs[0], yourCharId: "c-ken", oppCharId: "c-ryu" } }]);
    logs[0] = { ...logs[0], wavuAt: ["2026-01-01T00:00:00Z"] };
    expect(sf6Transition(state, sheets, ctx({ logs })).effects).toEqual([]);
  });

  it.each([
    ["on the same side: taken, nothing to reopen", true, 300_000, { took: true, reopen: null }],
    ["on the other side: taken, reopened swapped", false, 0, { took: true, reopen: { yourEn: "Ken", oppEn: "Ryu" } }],
    ["1 ms past its window: not taken", false, 300_001, { took: false, reopen: null }],
  ])("answers a YOU marker %s", (_, left, after, answer) => {
    const { last } = run([[seenVs({ decided: false })], [{ type: "you", left }, { now: T0 + after }]]);
    expect(last.answer).toEqual(answer);
    expect(last.state.versus?.decided).toBe(answer.took);
  });
});
