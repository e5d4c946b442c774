// The frame-data store: loads the frame-data files lazily, once per page life, and answers what the
// pages ask about moves. Every loader falls back to an empty value, so a missing file only thins the
// display; nothing here throws for missing data. The pieces, one file each: the move row
// (moveRecord.ts), the loaders (loaders.ts), the move lists and lookups over them (moveLists.ts),
// names and facts (moveNames.ts), stance and buff moves (stanceMoves.ts), related moves
// (relatedMoves.ts) and the default move cards (defaultCards.ts).
export type { MoveRecord, MoveRef, RosterEntry, HitState, WavuId } from "./types";
export { stanceEnglishName } from "./stanceGlossary";
export { toMoveRecord } from "./moveRecord";
export {
  loadDupResolved,
  loadHidden,
  loadHitStates,
  loadMoveDetails,
  loadNames,
  loadReadings,
  loadResolvedNames,
  loadRoster,
  loadStanceEnglish,
  loadTransitions,
  prefetchFrameData,
  reloadHidden,
} from "./loaders";
export {
  allMovesCached,
  characterIdByName,
  characterOfMove,
  findMove,
  injectTransitions,
  loadAllMoves,
  loadMoves,
  lowParryRow,
  movesByCharacterName,
  movesCached,
  movesShownCached,
  reloadDupResolved,
  rosterCached,
} from "./moveLists";
export {
  BLOCK_COLOR_VAR,
  baseHitState,
  blockColor,
  blockFrameOf,
  DEFAULT_WIKI_BASE,
  hasBuffState,
  hasJaName,
  hitStateOf,
  isHeatConsumer,
  isHidden,
  manualHitState,
  moveDetail,
  moveDisplayName,
  moveReading,
  setManualHitState,
  wikiMoveListUrl,
  type BlockColor,
  type MoveDetailView,
} from "./moveNames";
export { BUFF_PREFIXES, firstPrefix, isBuffMove, isStanceMove, laterPrefix, POSTURE_PREFIXES } from "./stanceMoves";
export { relatedMoves } from "./relatedMoves";
export { defaultMoveCards, MOVES_SEEDED } from "./defaultCards";
