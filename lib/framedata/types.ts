// The shapes of the frame-data files the pages read, and the references user texts keep to moves.

/** The key of one move everywhere: the character's wiki name, a hyphen, and the wiki's command. */
export type WavuId = string;

export interface MoveRecord {
  id: WavuId;
  num: number | null;
  cmd: string;
  name: string;
  lvl: string;
  dmg: string;
  su: string;
  suF: number | null;
  blk: string;
  blkF: number | null;
  hit: string;
  ch: string;
  rec: string;
  /** Tag code → "" or a frame range / amount; a tag is tested by the presence of its key. */
  tags: Record<string, string>;
  notes: string;
  video: string;
  parent?: WavuId;
  td?: string;
  /** Street Fighter 6: the modern control command ("" when the move has none). */
  cmdM?: string;
  /** Street Fighter 6: the move is held. */
  hold?: boolean;
  /** Street Fighter 6: a situation text. */
  cond?: { ja?: string; en?: string };
  /** Promoted transitions only. */
  trans?: string;
  inherit?: string;
  inheritFrom?: string;
  cancelHit?: number | null;
  /** Set by findMove on the returned copy when several rows share the id. */
  mergedRows?: MergedRow[];
}

export interface MergedRow {
  num: number | null;
  cmd: string;
  name: string;
  video: string;
  td: string | undefined;
}

// A reference to a move and a roster entry are records the store keeps and repairs too: the store
// owns their types.
import type { RosterEntry } from "../store/frameDataServices";
export type { MoveRef } from "../store/records";
export type { RosterEntry };


export interface Roster {
  source: string;
  fetchedAt: string;
  characters: RosterEntry[];
}

export type HitStateName = "浮き" | "ダウン" | "トルネード";

export interface HitState {
  nh: HitStateName | null;
  ch: HitStateName | null;
  fu?: boolean;
}

export interface TransitionsDoc {
  _note?: string;
  moves: Record<string, MoveRecord[]>;
  ja: Record<WavuId, string>;
  en: Record<WavuId, string>;
  parent: Record<WavuId, WavuId>;
}

export interface IdRemapEntry {
  from: WavuId;
  cmd: string;
  to: WavuId;
  en?: string;
  names?: Record<WavuId, string>;
  note?: string;
}

export interface AutoName {
  en?: string;
  ja?: string;
  term?: string;
  parent?: WavuId;
  rel?: string;
  n?: number;
  key?: string;
  hold?: boolean;
}

export interface ResolvedName {
  ja?: string;
  layer?: string;
  en?: string;
  enLayer?: string;
  group?: string;
  parent?: WavuId;
  rel?: string;
  nameLinks?: WavuId[];
  srcAgree?: unknown;
}

export interface MoveDetailLang {
  t?: string[];
  o?: string;
  b?: string;
}

export type MoveDetailDoc = Record<WavuId, Partial<Record<"ja" | "en" | "ko", MoveDetailLang>>>;
