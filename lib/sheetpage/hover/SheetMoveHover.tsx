// The move hover of the sheet page: one delegated listener on the page root opens the move card
// beside whichever element carries `data-move-ref`, so rows need no hover code of their own.

import { useCallback, useEffect, useRef, useState } from "react";
import { characterOfMove, findMove, movesCached } from "../../framedata/framedata";
import type { MoveRecord } from "../../framedata/types";
import { moveSearchLabel } from "../../framedata/search";
import { useLang, useT } from "../../texts/useTexts";
import type { SheetSlotProps } from "../sheetPageApi";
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

const refElement = (target: EventTarget | null, root: HTMLElement): HTMLElement | null => {
  const el = target instanceof Element ? target.closest<HTMLElement>("[data-move-ref]") : null;
  return el && root.contains(el) && el.getAttribute("data-move-ref") ? el : null;
};

export function SheetMoveHover({ api }: SheetSlotProps) {
  const t = useT();
  const lang = useLang();
  const [open, setOpen] = useState<Open | null>(null);
  const [pinned, setPinned] = useState(false);
  const pending = useRef<Open | null>(null);
  const pinnedRef = useRef(false);
  pinnedRef.current = pinned;
  const movesRef = useRef(api.moves);
  movesRef.current = api.moves;

  const close = useCallback(() => {
    setOpen((was) => {
      if (was) dropEmptyNotes(was.move.id);
      return null;
    });
    setPinned(false);
  }, []);
  const timers = useHoverTimers(
    () => pending.current && setOpen(pending.current),
    () => !pinnedRef.current && close(),
  );

  useEffect(() => {
    const root = api.root;
    if (!root) return;
    const want = (el: HTMLElement) => {
      const id = el.getAttribute("data-move-ref") as string;
      const move = recordOf(id, movesRef.current);
      if (!move) return null;
      return { move, anchor: el, side: el.getAttribute("data-move-side") === "your" ? "your" : "opp" } as Open;
    };
    const over = (e: Event) => {
      const el = refElement(e.target, root);
      if (!el) return;
      if (pinnedRef.current) return;
      const next = want(el);
      if (!next) return;
      pending.current = next;
      setOpen((cur) => {
        if (cur && cur.anchor !== el) {
          // Moving from one row to the next swaps the card at once.
          timers.clear();
          return next;
        }
        if (!cur) timers.openLater();
        else timers.keep();
        return cur;
      });
    };
    const out = (e: PointerEvent | FocusEvent) => {
      const from = refElement(e.target, root);
      if (!from) return;
      const to = e.relatedTarget instanceof Node ? e.relatedTarget : null;
      if (to && from.contains(to)) return;
      timers.closeLater();
    };
    root.addEventListener("pointerover", over);
    root.addEventListener("focusin", over);
    root.addEventListener("pointerout", out as EventListener);
    root.addEventListener("focusout", out as EventListener);
    return () => {
      root.removeEventListener("pointerover", over);
      root.removeEventListener("focusin", over);
      root.removeEventListener("pointerout", out as EventListener);
      root.removeEventListener("focusout", out as EventListener);
    };
  }, [api.root, timers]);

  if (!open) return null;
  return (
    <FloatingMoveCard
      key={open.move.id + open.side}
      move={open.move}
      anchor={open.anchor}
      accent={open.side}
      pinned={pinned}
      onPin={setPinned}
      onClose={() => {
        timers.clear();
        close();
      }}
      onPointerInside={(inside) => (inside ? timers.keep() : !pinnedRef.current && timers.closeLater())}
      addLabel={t("hover.addToCard")}
      onAddToCard={(m) => {
        api.addMoveToCard({ id: m.id, cmd: m.cmd, text: moveSearchLabel(m, lang) || m.cmd });
        timers.clear();
        close();
      }}
    />
  );
}
