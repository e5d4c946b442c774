// A small frame-data answer for the repair tests: no roster, the two default move cards without lines.
import { currentGameId } from "../../../lib/game/gameBuild";
import type { FrameDataServices } from "../../../lib/store/frameDataServices";

const BUFF_PLAN: Record<string, readonly string[]> = {
  tekken8: ["bryan", "asuka", "heihachi", "claudio", "fahkumram", "zafina", "jack-8", "leo", "eddy", "lidia", "clive"],
  sf6: ["a.k.i.", "ingrid", "jamie", "juri", "kimberly", "lily", "manon", "rashid", "ryu", "m.bison"],
};

export const frameDataStandin: FrameDataServices = {
  loadRoster: async () => [],
  loadMoves: async () => [],
  loadDefaultCardData: async () => undefined,
  rosterIdForName: async () => null,
  rosterIdOfMove: () => null,
  defaultMoveCards: (sheetId) =>
    ["下段", "ガードで有利"].map((label, i) => ({
      id: `card-default-${sheetId}-${i}`,
      sheetId,
      label,
      tab: "moves",
      order: i,
      lines: [],
    })),
  japaneseNameOf: (nameEn) => nameEn,
  hasBuffPlan: (nameEn) => {
    const n = String(nameEn ?? "").trim().toLowerCase();
    return n !== "" && (BUFF_PLAN[currentGameId()] ?? []).includes(n);
  },
  buffPlanLabel: () => (currentGameId() === "sf6" ? "固有の仕組み" : "強化状態プラン"),
};
