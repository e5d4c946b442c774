// The small anchor every move row carries (note icon, startup badge, block frame, sidestep chip) and
// the move card it opens beside the row on hover, or on a tap on touch screens.

import { forwardRef, useCallback, useEffect, useImperativeHandle, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { createPortal } from "react-dom";
import { isSf6Data } from "../../framedata/dataSource";
import { BLOCK_COLOR_VAR, blockColor, blockFrameOf } from "../../framedata/framedata";
import { StepChip } from "../../framedata/StepChip";
import type { MoveRecord } from "../../framedata/types";
import { TOUCH_QUERY } from "../../game/platformKind";
import { moveNotesObject, moveStepFor } from "../../store/records";
import { subscribeStore } from "../../store/localStore";
import { startupLabel, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { MoveHover } from "./MoveHover";
import { dropEmptyNotes } from "./MoveNotesSection";
import { clampStandalone, initialPlacement, placeCard, type Placement, type Rect } from "./rules";

export interface MoveRowHoverHandle {
  /** Opens after the hover delay. */
  open(): void;
  /** Opens at once. */
  openNow(): void;
  close(): void;
}

export interface MoveRowHoverProps {
  move: MoveRecord;
  accent?: "your" | "opp";
  noBadge?: boolean;
  /** Badges stacked in a column rather than a row. */
  stack?: boolean;
  /** The note icon at the row's far edge rather than before the badges. */
  noteAtEdge?: boolean;
  /** "fallback": beside the row only when the whole card fits the window height. */
  vertical?: "fallback";
  onAddToCard?: (move: MoveRecord) => void;
  addLabel?: string;
}

const OPEN_DELAY_MS = 140;
const CLOSE_DELAY_MS = 220;
const CARD_WIDTH = 340;
/** After a text field in the card lost focus on a touch screen, the keyboard closing scrolls the page. */
const TOUCH_BLUR_GRACE_MS = 1000;

/** The block frame label of the anchor: G+3, 가드 +3, B+3; zero written 0. */
export function blockBadge(frame: number, lang: Lang): string {
  const n = frame > 0 ? `+${frame}` : String(frame);
  return lang === "ja" ? `G${n}` : lang === "ko" ? `가드 ${n}` : `B${n}`;
}

const rectOf = (el: Element): Rect => {
  const r = el.getBoundingClientRect();
  return { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
};

/** The row a card stands beside: the closest enclosing row, else the anchor itself. */
const rowOf = (anchor: HTMLElement): Element => anchor.closest("[data-hover-row], [role='row'], li, tr") ?? anchor;

const isTouch = () => typeof window !== "undefined" && !!window.matchMedia?.(TOUCH_QUERY).matches;

export interface FloatingMoveCardProps {
  move: MoveRecord;
  /** The element the card opened from; its closest row is what the card stands beside. */
  anchor: HTMLElement;
  accent?: "your" | "opp";
  vertical?: "fallback";
  onAddToCard?: (move: MoveRecord) => void;
  addLabel?: string;
  pinned: boolean;
  onPin: (pinned: boolean) => void;
  onClose: () => void;
  onPointerInside?: (inside: boolean) => void;
  /**
   * Drawn and placed but not yet shown: the open delay is still running. The card is see-through,
   * takes no pointer and no focus, and asks the community service nothing until shown.
   */
  pending?: boolean;
}

/**
 * The layer every move card is drawn in: fixed over the window and contained, so inserting and
 * measuring a card lays out the card alone rather than the whole sheet. Made once, kept.
 */
let layer: HTMLElement | null = null;
export function moveCardLayer(): HTMLElement {
  if (layer?.isConnected) return layer;
  layer = document.createElement("div");
  layer.className = "mh-layer";
  document.body.appendChild(layer);
  return layer;
}

/** Writes a placement straight onto the card: placing it must not render the card's content again. */
function applyPlacement(el: HTMLElement, p: Placement): void {
  el.style.left = `${p.left}px`;
  el.style.top = `${p.top}px`;
  el.style.maxHeight = `${p.maxHeight}px`;
  el.setAttribute("data-side", p.side);
}

/** The card beside its row: measured, re-placed on resize, hidden by any page scroll, closed by a press outside. */
export function FloatingMoveCard({ move, anchor, accent, vertical, onAddToCard, addLabel, pinned, onPin, onClose, onPointerInside, pending }: FloatingMoveCardProps) {
  const card = useRef<HTMLDivElement>(null);
  const blurAt = useRef(0);

  const measure = useCallback(() => {
    const el = card.current;
    if (!el) return;
    const win = { width: window.innerWidth, height: window.innerHeight };
    const row = rectOf(rowOf(anchor));
    const inner = el.firstElementChild as HTMLElement | null;
    applyPlacement(el, inner ? placeCard(row, { width: el.offsetWidth, height: inner.getBoundingClientRect().height + 2 }, win, vertical) : initialPlacement(row, win, CARD_WIDTH));
  }, [anchor, vertical]);

  useLayoutEffect(() => {
    measure();
    const el = card.current;
    const ro = el && typeof ResizeObserver !== "undefined" ? new ResizeObserver(() => measure()) : null;
    if (el?.firstElementChild && ro) ro.observe(el.firstElementChild);
    let lastWidth = window.innerWidth;
    const onResize = () => {
      if (isTouch() && window.innerWidth === lastWidth) return;
      lastWidth = window.innerWidth;
      measure();
    };
    const onScroll = (e: Event) => {
      if (card.current && e.target instanceof Node && card.current.contains(e.target)) return;
      if (e.target instanceof Element && e.target.closest("[data-keep-open]")) return;
      if (isTouch() && Date.now() - blurAt.current < TOUCH_BLUR_GRACE_MS) return;
      onClose();
    };
    const onDown = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target) return;
      if (card.current?.contains(target) || anchor.contains(target) || target.closest?.("[data-keep-open]")) return;
      onClose();
    };
    window.addEventListener("resize", onResize);
    window.addEventListener("scroll", onScroll, true);
    document.addEventListener("mousedown", onDown, true);
    return () => {
      ro?.disconnect();
      window.removeEventListener("resize", onResize);
      window.removeEventListener("scroll", onScroll, true);
      document.removeEventListener("mousedown", onDown, true);
    };
  }, [measure, onClose, anchor]);

  return createPortal(
    <div
      ref={card}
      className="mh-float"
      data-keep-open=""
      style={{ width: CARD_WIDTH }}
      data-pinned={pinned ? "" : undefined}
      data-pending={pending ? "" : undefined}
      aria-hidden={pending ? true : undefined}
      inert={pending ? true : undefined}
      data-testid="move-hover-float"
      onMouseEnter={() => onPointerInside?.(true)}
      onMouseLeave={() => onPointerInside?.(false)}
      onBlur={(e) => {
        if (e.target instanceof HTMLTextAreaElement || e.target instanceof HTMLInputElement) blurAt.current = Date.now();
      }}
    >
      <MoveHover move={move} accent={accent} pinned={pinned} onRequestPin={onPin} onEscape={onClose} onAddToCard={onAddToCard} addLabel={addLabel} preparing={pending} />
    </div>,
    moveCardLayer(),
  );
}

export interface HoverTimers {
  clear(): void;
  openLater(delay?: number): void;
  closeLater(): void;
  keep(): void;
}

/** Open and close with the hover delays; one stable object, always calling the latest callbacks. */
export function useHoverTimers(onOpen: () => void, onClose: () => void): HoverTimers {
  const cbs = useRef({ onOpen, onClose });
  cbs.current = { onOpen, onClose };
  const timers = useMemo(() => {
    let openTimer: ReturnType<typeof setTimeout> | null = null;
    let closeTimer: ReturnType<typeof setTimeout> | null = null;
    const t: HoverTimers = {
      clear() {
        if (openTimer) clearTimeout(openTimer);
        if (closeTimer) clearTimeout(closeTimer);
        openTimer = closeTimer = null;
      },
      openLater(delay = OPEN_DELAY_MS) {
        if (closeTimer) clearTimeout(closeTimer);
        closeTimer = null;
        if (!openTimer) openTimer = setTimeout(() => ((openTimer = null), cbs.current.onOpen()), delay);
      },
      closeLater() {
        if (openTimer) clearTimeout(openTimer);
        openTimer = null;
        if (!closeTimer) closeTimer = setTimeout(() => ((closeTimer = null), cbs.current.onClose()), CLOSE_DELAY_MS);
      },
      keep() {
        if (closeTimer) clearTimeout(closeTimer);
        closeTimer = null;
      },
    };
    return t;
  }, []);
  useEffect(() => timers.clear, [timers]);
  return timers;
}

export const MoveRowHover = forwardRef<MoveRowHoverHandle, MoveRowHoverProps>(function MoveRowHover(
  { move, accent = "opp", noBadge, stack, noteAtEdge, vertical, onAddToCard, addLabel },
  handle,
) {
  const t = useT();
  const lang = useLang();
  const anchor = useRef<HTMLSpanElement>(null);
  const [open, setOpen] = useState(false);
  const [pinned, setPinned] = useState(false);
  const notes = useSyncExternalStore(subscribeStore, moveNotesObject, moveNotesObject);
  const hasNote = (notes[move.id] ?? []).some((n) => typeof n?.text === "string" && n.text.trim() !== "");

  const close = useCallback(() => {
    setOpen((was) => {
      if (was) dropEmptyNotes(move.id);
      return false;
    });
    setPinned(false);
  }, [move.id]);
  const pinnedRef = useRef(false);
  pinnedRef.current = pinned;
  const timers = useHoverTimers(() => setOpen(true), () => !pinnedRef.current && close());
  const openNow = useCallback(() => {
    timers.clear();
    setOpen(true);
  }, [timers]);
  const closeNow = useCallback(() => {
    timers.clear();
    close();
  }, [timers, close]);

  useImperativeHandle(handle, () => ({ open: () => timers.openLater(), openNow, close: closeNow }), [timers, openNow, closeNow]);

  const frame = blockFrameOf(move);
  const su = startupLabel(move.su ?? "", lang);
  const sf6 = isSf6Data();
  const noteIcon = hasNote ? (
    <span className="mh-a-note" title={t("tip.hasNote")} aria-label={t("tip.hasNote")} data-testid="hover-anchor-note">✎</span>
  ) : null;

  return (
    <>
      <span
        ref={anchor}
        className={`mh-anchor${stack ? " is-stack" : ""}`}
        data-testid="move-hover-anchor"
        data-move-id={move.id}
        tabIndex={0}
        onMouseEnter={() => !isTouch() && timers.openLater()}
        onMouseLeave={() => !isTouch() && timers.closeLater()}
        onFocus={() => !isTouch() && timers.openLater()}
        onClick={(e) => {
          if (!isTouch()) return;
          e.stopPropagation();
          if (open) closeNow();
          else openNow();
        }}
        onKeyDown={(e) => {
          if (e.key === "Enter") openNow();
          else if (e.key === "Escape") closeNow();
        }}
      >
        {!noBadge ? (
          <>
            {!noteAtEdge ? noteIcon : null}
            {su ? <span className="mh-a-su" title={t("tip.hoverDetail")}>{su}</span> : null}
            {frame !== null ? (
              <span className="mh-a-blk" title={t("tip.blk")} style={{ color: BLOCK_COLOR_VAR[blockColor(frame)] ?? undefined }}>
                {blockBadge(frame, lang)}
              </span>
            ) : null}
            {!sf6 ? <StepChip move={move} step={moveStepFor(move.id)} size={9} /> : null}
            {noteAtEdge ? noteIcon : null}
          </>
        ) : (
          <span className="mh-a-dot" aria-label={t("tip.hoverDetail")}>ⓘ</span>
        )}
      </span>
      {open && anchor.current ? (
        <FloatingMoveCard
          move={move}
          anchor={anchor.current}
          accent={accent}
          vertical={vertical}
          onAddToCard={onAddToCard}
          addLabel={addLabel}
          pinned={pinned}
          onPin={setPinned}
          onClose={closeNow}
          onPointerInside={(inside) => (inside ? timers.keep() : !pinned && timers.closeLater())}
        />
      ) : null}
    </>
  );
});

/** The stand-alone card at a screen position, where no row anchors it; pinned until closed. */
export function MoveHoverAt({ move, x, y, onClose, accent, onAddToCard, addLabel }: {
  move: MoveRecord;
  x: number;
  y: number;
  onClose: () => void;
  accent?: "your" | "opp";
  onAddToCard?: (move: MoveRecord) => void;
  addLabel?: string;
}) {
  const at = clampStandalone(x, y, { width: window.innerWidth, height: window.innerHeight });
  return createPortal(
    <div className="mh-float" data-keep-open="" data-testid="move-hover-float" style={{ left: at.left, top: at.top, width: CARD_WIDTH, maxHeight: window.innerHeight - at.top - 8 }}>
      <MoveHover move={move} accent={accent} pinned onEscape={onClose} onAddToCard={onAddToCard} addLabel={addLabel} />
    </div>,
    moveCardLayer(),
  );
}
