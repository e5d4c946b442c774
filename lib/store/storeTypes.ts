// The shapes the store's engine reads and writes: the storage interface, tombstones, match records,
// the settings object and the environment.

import type { DurableCopy } from "./durableCopy";

/** The part of the Web Storage interface the store uses; tests hand in an in-memory one. */
export interface StorageLike {
  readonly length: number;
  key(index: number): string | null;
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

export interface Tombstone {
  id: string;
  at: string;
}

export interface CheckTombstone {
  itemId: string;
  date: string;
  at: string;
}

/** One match as the pages keep it; the match-log module owns the meaning of the other fields. */
export interface MatchLog {
  id: string;
  createdAt?: string;
  updatedAt?: string;
  yourCharId?: string;
  oppCharId?: string;
  [field: string]: unknown;
}

/** The settings object; fields belong to the parts of the pages that use them. */
export interface AppSettings {
  settingsUpdatedAt?: string;
  recentOpponents?: string[];
  recentOpponentsAt?: Record<string, number>;
  lastMatchup?: Record<string, unknown> & { ts?: number };
  lastRoute?: { path: string; ts: number };
  displayName?: string;
  ocrHotkey?: string;
  focusCharId?: string;
  lang?: string;
  [field: string]: unknown;
}

export type JsonObject = Record<string, unknown>;

export interface StoreEnvironment {
  /** The origin's local storage, or null when the page has none. */
  storage: StorageLike | null;
  /** Where the storage-pressure event goes and the storage/pagehide events come from (the window). */
  events: EventTarget | null;
  /** True when the browser offers user-agent client hints (the larger budget). */
  hasUserAgentData: () => boolean;
  now: () => number;
  randomUUID: (() => string) | null;
  /** The desktop shell's durable copy (durableCopy.ts), or null: a browser keeps Web Storage alone. */
  durable: DurableCopy | null;
}
