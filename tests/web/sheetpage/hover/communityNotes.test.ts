// The move card's list of other players' notes on a move: what it asks the data service for.
import { afterEach, describe, expect, it } from "vitest";
import { configureCommunity, resetCommunityEnvForTests } from "../../../../lib/community/env";
import { communityMoveNotes } from "../../../../lib/sheetpage/hover/communityMove";

describe("the community notes of a move", () => {
  afterEach(() => resetCommunityEnvForTests());

  it("asks for at most 20 notes of the move in the page's language", async () => {
    const calls: Array<[string, Record<string, unknown>]> = [];
    configureCommunity({
      configured: () => true,
      client: async () => ({ rpc: async (name: string, args: Record<string, unknown>) => (calls.push([name, args]), { data: [], error: null }) }) as never,
    });
    expect(await communityMoveNotes("Jin-1,2", "ja")).toEqual([]);
    expect(calls).toEqual([["community_move_notes", { p_wavu_id: "Jin-1,2", p_lang: "ja", p_limit: 20, p_translation_version: 1 }]]);
  });
});
