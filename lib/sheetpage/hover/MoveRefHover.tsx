// The delegated move hover: one listener on a surface's root opens the move card beside whichever
// element carries `data-move-ref` (a move row, a reference chip), so rows need no hover code of their
// own. The sheet page, the feed pages, the drill pages and the dialogs that show chips each mount one
// on their own root; a root inside another root answers for its own elements only.

import { useCallback, useEffect, useRef, useState } from "react";
import { characterOfMove, findMove, loadMoveDetails, loadMoves, loadNames, loadRoster, movesCached, rosterCached } from "../../framedata/framedata";
import type { MoveRecord } from "../../framedata/types";
import { dropEmptyNotes } from "./MoveNotesSection";
import { FloatingMoveCard, useHoverTimers } from "./MoveRowHover";

interface Open {
  move: MoveRecord;
  anchor: HTMLElement;
  side: "your" | "opp";
}

/** The record of a referenced move: the page's own list first, then whichever character owns it. */
function recordOf(id: string, pageMoves: readonly MoveRecord[] | null): MoveRecord | undefined {
  const own = findMove(pageMoves, id);
  if (own) return own;
  const charId = characterOfMove(id);
  return charId ? findMove(movesCached(charId), id) : undefined;
}

const ROOT_ATTR = "data-move-hover-root";

const refElement = (target: EventTarget | null, root: HTMLElement): HTMLElement | null => {
  const el = target instanceof Element ? target.closest<HTMLElement>("[data-move-ref]") : null;
  if (!el || !root.contains(el) || !el.getAttribute("data-move-ref")) return null;
  // An element under a nearer hover root is that root's to open.
  return el.closest(`[${ROOT_ATTR}]`) === root ? el : null;
};

export interface MoveRefHoverProps {
  /** The surface whose `data-move-ref` elements open the card. */
  root: HTMLElement | null;
  /** The surface's own move list, looked in first (the sheet's character). */
  moves?: readonly MoveRecord[] | null;
  /** The card's "add to card" button; absent where there are no cards to add to. */
  onAddToCard?: (move: MoveRecord) => void;
  addLabel?: string;
}

export function MoveRefHover({ root, moves = null, onAddToCard, addLabel }: MoveRefHoverProps) {
  // The card drawn: shown, or drawn unseen while the open delay runs, so that opening is a reveal
  // rather than a render, a layout and a paint of the card on top of the page's own frame.
  const [drawn, setDrawn] = useState<{ card: Open; shown: boolean } | null>(null);
  const [pinned, setPinned] = useState(false);
  // The open card mirrored in a ref, so a pointer event decides and starts its timer at once: a state
  // updater runs only when React next renders, which on a full sheet waits for the page's frame.
  const openRef = useRef<Open | null>(null);
  const preparedRef = useRef<Open | null>(null);
  const pending = useRef<Open | null>(null);
  const pinnedRef = useRef(false);
  pinnedRef.current = pinned;
  const movesRef = useRef(moves);
  movesRef.current = moves;

  const show = useCallback((next: Open | null) => {
    openRef.current = next;
    preparedRef.current = null;
    setDrawn(next ? { card: next, shown: true } : null);
  }, []);
  /** Draws the card of a row about to open, unseen; nothing while a card is shown. */
  const prepare = useCallback((next: Open | null) => {
    if (openRef.current || preparedRef.current === next) return;
    preparedRef.current = next;
    setDrawn(next ? { card: next, shown: false } : null);
  }, []);
  const close = useCallback(() => {
    const was = openRef.current;
    if (was) dropEmptyNotes(was.move.id);
    show(null);
    setPinned(false);
  }, [show]);
  const timers = useHoverTimers(
    () => pending.current && show(pending.current),
    () => !pinnedRef.current && close(),
  );
  // A scroll or a press outside drops a card not yet shown, while its open delay runs on: the card
  // then opens the plain way, as it did before anything was drawn ahead.
  const onCardClose = useCallback(() => {
    if (!openRef.current) return prepare(null);
    timers.clear();
    close();
  }, [timers, close, prepare]);

  useEffect(() => {
    if (!root) return;
    root.setAttribute(ROOT_ATTR, "");
    const want = (el: HTMLElement) => {
      const id = el.getAttribute("data-move-ref") as string;
      const move = recordOf(id, movesRef.current);
      if (!move) return null;
      return { move, anchor: el, side: el.getAttribute("data-move-side") === "your" ? "your" : "opp" } as Open;
    };
    // The element under the pointer or focus, so a move list that arrives late can still open its card.
    let under: HTMLElement | null = null;
    let live = true;
    const enter = (el: HTMLElement) => {
      if (pinnedRef.current) return;
      const next = want(el);
      if (!next) {
        // Off the sheet page nothing may have asked for the roster or the move's list yet: load
        // what the card needs (with the names and details it shows), then open if still under.
        const id = el.getAttribute("data-move-ref") as string;
        const listOf = (charId: string | null) => (charId ? Promise.all([loadMoves(charId), loadNames(), loadMoveDetails()]) : Promise.reject(new Error("unknown move")));
        const ready = rosterCached() ? listOf(characterOfMove(id)) : loadRoster().then(() => listOf(characterOfMove(id)));
        void ready.then(() => live && under === el && want(el) && enter(el), () => undefined);
        return;
      }
      pending.current = next;
      const cur = openRef.current;
      if (cur && cur.anchor !== el) {
        // Moving from one row to the next swaps the card at once.
        timers.clear();
        show(next);
      } else if (!cur) {
        prepare(next);
        timers.openLater();
      } else timers.keep();
    };
    const over = (e: Event) => {
      const el = refElement(e.target, root);
      if (!el) return;
      under = el;
      enter(el);
    };
    const out = (e: PointerEvent | FocusEvent) => {
      const from = refElement(e.target, root);
      if (!from) return;
      const to = e.relatedTarget instanceof Node ? e.relatedTarget : null;
      if (to && from.contains(to)) return;
      if (under === from) under = null;
      timers.closeLater();
      if (!openRef.current) {
        pending.current = null;
        prepare(null);
      }
    };
    root.addEventListener("pointerover", over);
    root.addEventListener("focusin", over);
    root.addEventListener("pointerout", out as EventListener);
    root.addEventListener("focusout", out as EventListener);
    return () => {
      live = false;
      root.removeEventListener("pointerover", over);
      root.removeEventListener("focusin", over);
      root.removeEventListener("pointerout", out as EventListener);
      root.removeEventListener("focusout", out as EventListener);
      root.removeAttribute(ROOT_ATTR);
    };
  }, [root, timers, show, prepare]);

  if (!drawn) return null;
  const open = drawn.card;
  return (
    <FloatingMoveCard
      key={open.move.id + open.side}
      move={open.move}
      anchor={open.anchor}
      accent={open.side}
      pending={!drawn.shown}
      pinned={pinned}
      onPin={setPinned}
      onClose={onCardClose}
      onPointerInside={(inside) => (inside ? timers.keep() : !pinnedRef.current && timers.closeLater())}
      addLabel={addLabel}
      onAddToCard={onAddToCard ? (m) => {
        onAddToCard(m);
        timers.clear();
        close();
      } : undefined}
    />
  );
}
