// The frame-data services the store's repairs and the sheet model take, answered by the frame-data store.
import type { FrameDataServices } from "../store/frameDataServices";
import { isSf6Data } from "./dataSource";
import {
  characterIdByName, characterOfMove, defaultMoveCards, hasBuffState, loadDupResolved, loadHidden, loadMoves, loadNames,
  loadRoster, loadTransitions,
  rosterCached, toMoveRecord,
} from "./framedata";
import { loadStanceGlossary } from "./stanceGlossary";
import type { MoveRecord } from "./types";

export const frameDataServices: FrameDataServices = {
  loadRoster: () => loadRoster(),
  loadMoves: (rosterId) => loadMoves(rosterId),
  // One layer set for every caller: a card built at a repair and one built when a sheet is created
  // name the same moves (a transition's Japanese name lives in the transitions layer).
  loadDefaultCardData: async () => {
    await Promise.all([loadRoster(), loadNames(), loadHidden(), loadDupResolved(), loadTransitions(), loadStanceGlossary()]);
  },
  rosterIdForName: async (nameEn) => {
    await loadRoster();
    return characterIdByName(nameEn);
  },
  rosterIdOfMove: (moveId) => characterOfMove(moveId),
  defaultMoveCards: (sheetId, moves) =>
    defaultMoveCards(sheetId, (moves as Array<Record<string, unknown>>).map((m) => (typeof m === "object" && m ? toMoveRecord(m) : null)).filter((m): m is MoveRecord => m !== null)),
  japaneseNameOf: (nameEn) => {
    const id = characterIdByName(nameEn);
    const entry = rosterCached()?.find((c) => c.id === id);
    return (typeof entry?.nameJa === "string" && entry.nameJa) || nameEn;
  },
  hasBuffPlan: (nameEn) => hasBuffState(nameEn),
  buffPlanLabel: () => (isSf6Data() ? "固有の仕組み" : "強化状態プラン"),
};
