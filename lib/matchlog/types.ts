// The match record as the pages keep it under "toravel.matchlogs.v1".
// Optional members are left out when they have no value; they are never stored as null.

export type GameResult = "win" | "loss" | "draw";
export type OnlineMode = "ranked" | "unranked";
export type MatchSource = "auto" | "manual" | "wavu";
export type PlayerSide = "1P" | "2P";

export interface NoteDraftLine {
  id: string;
  text: string;
}

export interface NameVote {
  t: string;
  by?: string;
}

export interface ReadPick {
  tekkenId: string;
  name: string;
  score: number;
}

// A type, not an interface: it is assignable to the store's record type (a JSON object with an id),
// which the store's match-record writes take.
export type MatchLog = {
  id: string;
  gameId: string;
  yourCharId?: string;
  oppCharId: string;
  result?: GameResult;
  games?: GameResult[];
  gamesFromImport?: boolean;
  gamesByHand?: boolean;
  onlineMode?: OnlineMode;
  source: MatchSource;
  createdAt: string;
  updatedAt?: string;
  tags?: string[];
  memo?: string;
  oppName?: string;
  pSide?: PlayerSide;
  oppNoteKey?: string;
  oppTekkenId?: string;
  wavuAt?: string[];
  wavuResults?: Record<string, GameResult>;
  scanOriginal?: { games: GameResult[]; result?: GameResult };
  yourProwess?: number;
  oppProwess?: number;
  yourRank?: number;
  oppRank?: number;
  oppSteamRead?: string;
  oppReadPick?: ReadPick;
  oppReadShown?: string;
  yourNameReads?: string[];
  oppNameReads?: string[];
  oppNameVotes?: NameVote[];
  nameReadBy?: string;
  /** Older records only: read, never written by this build. */
  oppNoteDraft?: { common: NoteDraftLine[]; char: NoteDraftLine[] };
  /** Older records only: read, never written by this build. */
  oppMemoDraft?: string;
};

export const MEMO_MAX = 1000;
export const OPP_NAME_MAX = 40;
export const NAME_READS_MAX = 5;
export const NAME_VOTES_MAX = 15;
export const NAME_READ_CHARS = 64;
