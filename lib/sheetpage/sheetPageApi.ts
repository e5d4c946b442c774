// What the sheet page hands the modules mounted into its slots: the pair on show, the active
// character's moves, and the page actions they may call (adding a move to a card, opening a
// section or a card).

import { createContext, useContext, useSyncExternalStore, type ComponentType } from "react";
import type { GameId } from "../game/gameBuild";
import type { MoveRecord } from "../framedata/types";
import type { Sheet } from "../store/sheets";
import type { SheetRole } from "../sheets/seeding";
import type { CardTab, SectionKey } from "./pageState";

/** A move as the page's add actions take it (the move drag payload has the same fields). */
export interface PageMove {
  id: string;
  cmd?: string;
  /** The move's shown name; the page looks it up when absent. */
  text?: string;
}

export interface AddToCardOptions {
  /** The card to add to; without it the move goes to the tab's Moves to Watch card. */
  cardId?: string;
  /** Also pin the move to the quick check (Shift in pick mode). */
  pin?: boolean;
  /** The card tab whose Moves to Watch card is meant (default: the tab on show). */
  tab?: CardTab;
}

export type AddToCardResult =
  | { kind: "added"; cardId: string; lineId: string }
  | { kind: "created"; cardId: string; lineId?: string }
  | { kind: "pinned"; cardId?: string; lineId?: string }
  | { kind: "dup"; cardId: string; lineId?: string }
  | { kind: "refused" };

export interface SheetPageApi {
  game: GameId;
  role: SheetRole;
  yourSheet: Sheet;
  oppSheet: Sheet;
  /** The sheet of the active role. */
  sheet: Sheet;
  /** The active character's English name ("" when unknown) and its moves (null while loading). */
  characterName: string;
  moves: readonly MoveRecord[] | null;
  cardTab: CardTab;
  /** The page root: the move hover listens here for elements carrying `data-move-ref`. */
  root: HTMLElement | null;
  addMoveToCard(move: PageMove, opts?: AddToCardOptions): AddToCardResult;
  openSection(key: SectionKey): void;
  /** Switches to the card's tab, scrolls it into view and flashes it. */
  showCard(cardId: string): void;
  /** Opens the move search in insert mode: the move chosen there goes into this card. */
  openInsert?(cardId: string): void;
}

export interface SheetSlotProps {
  api: SheetPageApi;
}

export type SheetSlot = ComponentType<SheetSlotProps> | null;

/**
 * The page's value as the context carries it: one object for the page's life that answers the
 * latest value and tells its readers when it changes. A context whose value changed makes React
 * search the whole page below it for readers on every edit; this one never changes.
 */
export interface SheetPageSource {
  current(): SheetPageApi | null;
  subscribe(onChange: () => void): () => void;
  /** Called by the page after each commit with the value it rendered. */
  publish(api: SheetPageApi): void;
}

export function sheetPageSource(first: SheetPageApi): SheetPageSource {
  let value: SheetPageApi = first;
  const readers = new Set<() => void>();
  return {
    current: () => value,
    subscribe(onChange) {
      readers.add(onChange);
      return () => {
        readers.delete(onChange);
      };
    },
    publish(api) {
      if (api === value) return;
      value = api;
      for (const r of [...readers]) r();
    },
  };
}

export const SheetPageContext = createContext<SheetPageSource | null>(null);

const noSource = () => () => {};
const noValue = () => null;

/** The character of the pair's sheet with this id (what a card of that sheet is about). */
export const characterOfSheet = (api: SheetPageApi, sheetId: string | undefined): string | undefined =>
  [api.yourSheet, api.oppSheet].find((s) => s?.id === sheetId)?.characterId;

/** The page's api for components deeper in a slot; null outside the sheet page. */
export function useSheetPage(): SheetPageApi | null {
  const source = useContext(SheetPageContext);
  return useSyncExternalStore(source ? source.subscribe : noSource, source ? source.current : noValue, source ? source.current : noValue);
}
