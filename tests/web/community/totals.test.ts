// The community totals of the home page: what is asked for, what is kept, and what a failure leaves.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";
import { LAST_TOTALS_KEY, fetchCommunityTotals, lastCommunityTotals, watchCommunityTotals, type CommunityTotals } from "../../../lib/community/totals";
import { resetUploaderForTests, runKind } from "../../../lib/community/uploader";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import type { Lang } from "../../../lib/texts/texts";

let storage: MemoryStorage;
let calls: { name: string; params: unknown }[];
let answers: Record<string, number>;
let failing: Set<string>;
let lang: Lang;

const client = {
  rpc: async (name: string, params: unknown) => {
    calls.push({ name, params });
    await Promise.resolve();
    if (failing.has(name)) return { data: null, error: { message: "Failed to fetch" } };
    return { data: answers[name] ?? 0, error: null };
  },
};

const ANSWERS = { community_notes_total: 1234, community_matchup_notes_total: 0, community_practice_total: 7, community_combos_total: 3, community_move_steps_total: 12 };
const GOT: CommunityTotals = { move: 1234, matchup: 0, practice: 7, combo: 3, steps: 12 };

beforeEach(() => {
  storage = new MemoryStorage(Infinity);
  calls = [];
  answers = { ...ANSWERS };
  failing = new Set();
  lang = "ko";
  configureCommunity({ storage: () => storage as unknown as Storage, client: async () => client as never, configured: () => true, lang: () => lang });
  resetUploaderForTests();
});
afterEach(() => {
  resetCommunityEnvForTests();
  resetUploaderForTests();
  vi.unstubAllGlobals();
});

const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

describe("community totals", () => {
  it("asks the five procedures, the four with text in the page language, and stores what came back", async () => {
    expect(await fetchCommunityTotals()).toEqual(GOT);
    expect(calls.sort((a, b) => a.name.localeCompare(b.name))).toEqual([
      { name: "community_combos_total", params: { p_lang: "ko", p_translation_version: 1 } },
      { name: "community_matchup_notes_total", params: { p_lang: "ko", p_translation_version: 1 } },
      { name: "community_move_steps_total", params: {} },
      { name: "community_notes_total", params: { p_lang: "ko", p_translation_version: 1 } },
      { name: "community_practice_total", params: { p_lang: "ko", p_translation_version: 1 } },
    ]);
    expect(JSON.parse(storage.getItem(LAST_TOTALS_KEY)!)).toEqual(GOT);
    expect(lastCommunityTotals()).toEqual(GOT);
  });

  it("leaves out sidesteps in the Street Fighter 6 build", async () => {
    vi.stubGlobal("__TORAVEL_GAME_BUILD__", "sf6");
    expect(await fetchCommunityTotals()).toEqual({ ...GOT, steps: 0 });
    expect(calls.map((c) => c.name)).not.toContain("community_move_steps_total");
  });

  it("answers null and keeps the stored copy when one request fails, the service is off or the client is missing", async () => {
    await fetchCommunityTotals();
    const cases: [string, () => void][] = [
      ["a failed procedure", () => failing.add("community_practice_total")],
      ["a thrown request", () => configureCommunity({ client: async () => ({ rpc: async () => Promise.reject(new Error("socket hang up")) }) as never })],
      ["no service", () => configureCommunity({ configured: () => false })],
      ["no client", () => configureCommunity({ client: async () => null })],
    ];
    for (const [what, set] of cases) {
      answers = { ...ANSWERS, community_notes_total: 1 };
      set();
      expect(await fetchCommunityTotals(), what).toBeNull();
      expect(lastCommunityTotals(), what).toEqual(GOT);
      configureCommunity({ client: async () => client as never, configured: () => true });
      failing.clear();
    }
  });

  it("reads a damaged or odd stored copy safely", () => {
    const cases: [string | null, CommunityTotals | null][] = [
      [null, null],
      ["not json", null],
      ["[1,2]", null],
      ["5", null],
      [JSON.stringify({ move: 3.7, matchup: -2, practice: "9", combo: 1e3 }), { move: 3, matchup: 0, practice: 0, combo: 1000, steps: 0 }],
    ];
    for (const [text, want] of cases) {
      if (text === null) storage.removeItem(LAST_TOTALS_KEY);
      else storage.setItem(LAST_TOTALS_KEY, text);
      expect(lastCommunityTotals(), String(text)).toEqual(want);
    }
  });

  it("shows the stored totals first, then each fetch that succeeds, and fetches again after an upload of one of the five kinds", async () => {
    storage.setItem(LAST_TOTALS_KEY, JSON.stringify({ move: 5, matchup: 0, practice: 0, combo: 0, steps: 0 }));
    const seen: CommunityTotals[] = [];
    const stop = watchCommunityTotals((t) => seen.push(t));
    expect(seen).toEqual([{ move: 5, matchup: 0, practice: 0, combo: 0, steps: 0 }]);
    await settle();
    expect(seen.at(-1)).toEqual(GOT);
    // A failed fetch after an upload: nothing new is shown, the last totals stay.
    failing.add("community_combos_total");
    await runKind("notes", ["a"], async () => {});
    await settle();
    expect(seen).toHaveLength(2);
    failing.clear();
    // Uploads of other kinds change none of the totals.
    const before = calls.length;
    await runKind("clips", ["c"], async () => {});
    await runKind("focus", ["f"], async () => {});
    await settle();
    expect(calls.length).toBe(before);
    // Each of the five kinds does; two at once while a fetch runs give one more fetch, not two.
    answers.community_matchup_notes_total = 2;
    for (const kind of ["matchup", "practice", "combos", "steps"] as const) {
      const n = seen.length;
      await runKind(kind, [kind], async () => {});
      await settle();
      expect(seen.length, kind).toBe(n + 1);
    }
    expect(seen.at(-1)).toEqual({ ...GOT, matchup: 2 });
    const n = calls.length;
    void runKind("notes", ["b"], async () => {});
    void runKind("matchup", ["b"], async () => {});
    void runKind("practice", ["b"], async () => {});
    await settle();
    await settle();
    expect(calls.length - n).toBe(10);
    stop();
    await runKind("combos", ["z"], async () => {});
    await settle();
    expect(calls.length - n).toBe(10);
  });
});
