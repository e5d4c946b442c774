import { describe, expect, it } from "vitest";
import { BATTLE_LOG_MAX_CHARS, battleLogCharacterNames, battleLogSlotOffset, msToNextSlot, nextBattleLogFetchAt, readBattleLog } from "../../../lib/imports/battleLog";

const SID = "1234567890";

interface SideSpec {
  sid?: unknown;
  name?: unknown;
  tool?: unknown;
  id?: unknown;
  rounds?: unknown;
  fallback?: boolean;
}
function side(s: SideSpec): Record<string, unknown> {
  const out: Record<string, unknown> = { player: { short_id: s.sid, fighter_id: s.name } };
  if (s.fallback) {
    out.character_tool_name = s.tool;
    out.character_id = s.id;
  } else {
    out.playing_character_tool_name = s.tool;
    out.playing_character_id = s.id;
  }
  if (s.rounds !== undefined) out.round_results = s.rounds;
  return out;
}
function entry(at: unknown, p1: SideSpec, p2: SideSpec, type: unknown = 1): Record<string, unknown> {
  return { uploaded_at: at, replay_battle_type: type, player1_info: side(p1), player2_info: side(p2) };
}
const doc = (list: unknown, status: unknown = 200) => JSON.stringify({ props: { pageProps: { common: { statusCode: status }, replay_list: list } }, page: "/profile/[sid]/battlelog" });

const ME = (over: SideSpec = {}): SideSpec => ({ sid: Number(SID), name: "Me", tool: "ryu", id: 1, rounds: [1, 0, 2], ...over });
const THEM = (over: SideSpec = {}): SideSpec => ({ sid: 555, name: "Rival <b>x</b>", tool: "Ken", id: 2, rounds: [0, 1, 0], ...over });
const T = 1_780_000_000;

describe("readBattleLog", () => {
  it("makes one row per battle of the user, from whichever side the user played", () => {
    const read = readBattleLog(doc([entry(T, ME(), THEM()), entry(T - 300, THEM({ rounds: [1, 1] }), ME({ rounds: [0] }), 2)]), SID);
    expect(read.ok).toBe(true);
    if (!read.ok) return;
    expect(read.rows).toEqual([
      {
        battle_at: new Date(T * 1000).toISOString(),
        my_id: SID,
        my_char: 1,
        my_power: null,
        my_rank: null,
        my_rounds: 2,
        opp_id: "555",
        opp_name: "Rival <b>x</b>",
        opp_char: 2,
        opp_power: null,
        opp_rank: null,
        opp_rounds: 1,
        result: 1,
        created_at: new Date(T * 1000).toISOString(),
        mode: "ranked",
      },
      expect.objectContaining({ my_rounds: 0, opp_rounds: 2, result: -1, mode: "unranked", opp_id: "555" }),
    ]);
    expect(read.earliestMs).toBe((T - 300) * 1000);
    expect(battleLogCharacterNames(read)).toEqual(["Ryu", "Ken"]);
  });

  it("skips entries it cannot use and keeps going", () => {
    const cases: { name: string; e: unknown; rows: number; want?: Record<string, unknown> }[] = [
      { name: "neither side is the user", e: entry(T, THEM({ sid: 1 }), THEM()), rows: 0 },
      { name: "the user's id as text", e: entry(T, ME({ sid: SID }), THEM()), rows: 1 },
      { name: "player 1 checked first when both match", e: entry(T, ME({ tool: "cammy", id: 9 }), ME()), rows: 1, want: { my_char: 9, opp_char: 1 } },
      { name: "no upload time", e: entry(undefined, ME(), THEM()), rows: 0 },
      { name: "upload time as text", e: entry(String(T), ME(), THEM()), rows: 0 },
      { name: "opponent character missing", e: entry(T, ME(), THEM({ tool: undefined })), rows: 0 },
      { name: "character id as text", e: entry(T, ME({ id: "1" }), THEM()), rows: 0 },
      { name: "the older member names", e: entry(T, ME({ fallback: true }), THEM({ fallback: true })), rows: 1 },
      { name: "no opponent id", e: entry(T, ME(), THEM({ sid: undefined })), rows: 0 },
      { name: "no opponent name", e: entry(T, ME(), THEM({ name: undefined })), rows: 1, want: { opp_name: "" } },
      { name: "no round results: a draw", e: entry(T, ME({ rounds: undefined }), THEM({ rounds: undefined })), rows: 1, want: { result: 0, my_rounds: 0 } },
      { name: "odd round entries count only non-zero numbers", e: entry(T, ME({ rounds: [1, "2", null, 3] }), THEM({ rounds: [] })), rows: 1, want: { my_rounds: 2 } },
      { name: "battle type null: unranked", e: entry(T, ME(), THEM(), null), rows: 1, want: { mode: "unranked" } },
      { name: "unknown tool name still gives a row (its character maps to nothing)", e: entry(T, ME(), THEM({ tool: "newface", id: 99 })), rows: 1, want: { opp_char: 99 } },
      { name: "an entry that is not an object", e: "x", rows: 0 },
    ];
    for (const c of cases) {
      const read = readBattleLog(doc([c.e, entry(T - 1000, ME(), THEM())]), SID);
      expect(read.ok, c.name).toBe(true);
      if (!read.ok) continue;
      expect(read.rows.length, c.name).toBe(c.rows + 1);
      expect(read.skipped, c.name).toBe(1 - c.rows);
      if (c.want) expect(read.rows[0], c.name).toMatchObject(c.want);
    }
    const unknownTool = readBattleLog(doc([entry(T, ME(), THEM({ tool: "newface", id: 99 }))]), SID);
    expect(unknownTool.ok && battleLogCharacterNames(unknownTool)).toEqual(["Ryu"]);
  });

  it("refuses a document that is not a battle-log page, with the reason", () => {
    const cases: { name: string; text: string; reason: string }[] = [
      { name: "not JSON", text: "<html>sign in</html>", reason: "not-json" },
      { name: "status 403", text: doc([], 403), reason: "status" },
      { name: "status as text", text: doc([], "200"), reason: "status" },
      { name: "no page props", text: JSON.stringify({ props: {} }), reason: "status" },
      { name: "a list at the top", text: "[]", reason: "status" },
      { name: "no list", text: JSON.stringify({ props: { pageProps: { common: { statusCode: 200 } } } }), reason: "no-list" },
      { name: "list of the wrong type", text: doc({ 0: entry(T, ME(), THEM()) }), reason: "no-list" },
      { name: "too large", text: " ".repeat(BATTLE_LOG_MAX_CHARS + 1), reason: "too-large" },
    ];
    for (const c of cases) expect(readBattleLog(c.text, SID), c.name).toEqual({ ok: false, reason: c.reason });
    expect(readBattleLog(doc([]), SID)).toEqual({ ok: true, rows: [], charNames: new Map(), earliestMs: null, skipped: 0 });
  });

  it("reads a document over a megabyte", () => {
    const list = Array.from({ length: 3000 }, (_, i) => entry(T - i * 120, ME(), THEM({ name: "n".repeat(300) })));
    const text = doc(list);
    expect(text.length).toBeGreaterThan(1_000_000);
    const read = readBattleLog(text, SID);
    expect(read.ok && read.rows.length).toBe(3000);
  });
});

describe("battle-log fetch slots", () => {
  it("spreads installations over the ten minutes and fires one minute past by default", () => {
    expect(battleLogSlotOffset("")).toBe(2166136261 % 600_000);
    // FNV-1a of "a" is 0xe40c292c.
    expect(battleLogSlotOffset("a")).toBe(0xe40c292c % 600_000);
    expect(battleLogSlotOffset("toravel")).toBeLessThan(600_000);
    const cases: [number, number, number][] = [
      [0, 60_000, 60_000],
      [60_000, 60_000, 600_000],
      [59_999, 60_000, 1],
      [1_000_000, 0, 200_000],
    ];
    for (const [now, offset, want] of cases) expect(msToNextSlot(now, offset), `${now}/${offset}`).toBe(want);
    const now = 1_780_000_123_456;
    const at = nextBattleLogFetchAt("install-1", now);
    expect(at).toBeGreaterThan(now);
    expect(at - now).toBeLessThanOrEqual(600_000);
    expect((at - battleLogSlotOffset("install-1")) % 600_000).toBe(0);
  });
});
