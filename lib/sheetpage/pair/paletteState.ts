// The move search's state on the sheet page, with its transitions: opened by Ctrl+F (Shift: a fresh
// search), by a request from another part of the page (a move name to look for), in insert mode for
// one card, and closed.

export interface PaletteState {
  open: boolean;
  /** Grows for a fresh search: the search is mounted anew. */
  nonce: number;
  /** A move name another part of the page asked to find. */
  request: { nonce: number; name: string } | null;
  /** Insert mode: the move chosen goes into this card. */
  insertCard?: string | null;
}

export const closedPalette = (): PaletteState => ({ open: false, nonce: 0, request: null });

/** Ctrl+F: open; with `reset` a fresh search without the last request. */
export const paletteFind = (p: PaletteState, reset: boolean): PaletteState => ({ open: true, nonce: reset ? p.nonce + 1 : p.nonce, request: reset ? null : p.request });

/** Another part of the page asked for the search, with a name to look for or none. */
export const paletteAsk = (p: PaletteState, name: string | undefined, now: number): PaletteState => ({
  open: true,
  nonce: p.nonce,
  request: name ? { nonce: now, name } : p.request,
});

export const paletteClose = (p: PaletteState): PaletteState => ({ ...p, open: false, insertCard: null });

/** The side tab: open or closed, never in insert mode. */
export const paletteToggle = (p: PaletteState): PaletteState => ({ ...p, open: !p.open, insertCard: null });

/** A card's add area: the move chosen goes into that card. */
export const paletteInsert = (p: PaletteState, cardId: string): PaletteState => ({ ...p, open: true, insertCard: cardId });
