// The floating toolbar of the broadcast page: dragged by its title and kept 8 px inside the
// window; every change it makes goes straight to the stored layout.
import { useEffect, useLayoutEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Link } from "react-router";
import { useT } from "../texts/useTexts";
import {
  DEFAULT_LAYOUT,
  RANGES,
  RANGE_FIELDS,
  SHOW_FIELDS,
  withAllCardsShown,
  withCardShown,
  withRange,
  withShow,
  type BroadcastLayout,
  type RangeField,
  type ShowField,
} from "./layout";

const RANGE_TEXT: Record<RangeField, string> = {
  gameWidth: "bc.gameWidth",
  commentHeight: "bc.commentHeight",
  vsPercent: "bc.vsWidth",
  qcPercent: "bc.qcWidth",
  textScale: "bc.textScale",
};

const SHOW_TEXT: Record<ShowField, string> = {
  showVs: "bc.toggleVs",
  showQc: "bc.toggleQc",
  showNotes: "bc.toggleNotes",
  showCards: "bc.toggleCards",
  showComment: "bc.toggleComment",
};

const unitOf = (f: RangeField, v: number) => (f === "textScale" ? `×${v.toFixed(2)}` : f === "vsPercent" || f === "qcPercent" ? `${v}%` : `${v}px`);

const EDGE = 8;
// The toolbar scrolls inside rather than grow past the dock's strip, down to this height; taller
// than the room below its place, it was pushed up over the header band.
const MIN_HEIGHT = 160;

/** A toolbar position kept `EDGE` px inside a window of the given size. */
export function keepInside(x: number, y: number, w: number, h: number, winW: number, winH: number): { x: number; y: number } {
  const maxX = Math.max(EDGE, winW - w - EDGE);
  const maxY = Math.max(EDGE, winH - h - EDGE);
  return { x: Math.min(maxX, Math.max(EDGE, x)), y: Math.min(maxY, Math.max(EDGE, y)) };
}

/** The strip at the window's bottom that the frame's scan dock floats over (a style variable). */
function dockReserve(): number {
  const v = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--trvl-dock-reserve"));
  return Number.isFinite(v) && v > 0 ? v : 0;
}

/** Where the toolbar may stand: the window above the dock's strip. */
const roomHeight = () => window.innerHeight - dockReserve();

export interface ToolbarProps {
  layout: BroadcastLayout;
  onLayout: (next: BroadcastLayout) => void;
  cards: ReadonlyArray<{ id: string; label: string }>;
  normalHref: string;
  onEdit: () => void;
  onObsSize: () => void;
  /** Where the toolbar first sits: over the game area, which the game picture covers. */
  startTop: number;
}

export function BroadcastToolbar({ layout, onLayout, cards, normalHref, onEdit, onObsSize, startTop }: ToolbarProps) {
  const t = useT();
  const el = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState<{ x: number; y: number }>(() => ({ x: 24, y: Math.round(startTop) }));
  const drag = useRef<{ id: number; dx: number; dy: number } | null>(null);

  const place = (x: number, y: number) => {
    const r = el.current?.getBoundingClientRect();
    setPos(keepInside(x, y, r?.width ?? 0, r?.height ?? 0, window.innerWidth, roomHeight()));
  };
  // Inside the window at first, and again whenever the window changes size.
  useLayoutEffect(() => place(pos.x, pos.y), []); // eslint-disable-line react-hooks/exhaustive-deps -- placed once at mount; the resize handler below places it again
  useEffect(() => {
    const on = () => setPos((p) => {
      const r = el.current?.getBoundingClientRect();
      return keepInside(p.x, p.y, r?.width ?? 0, r?.height ?? 0, window.innerWidth, roomHeight());
    });
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);

  const onDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (e.button !== 0) return;
    drag.current = { id: e.pointerId, dx: e.clientX - pos.x, dy: e.clientY - pos.y };
    e.currentTarget.setPointerCapture(e.pointerId);
    e.preventDefault();
  };
  const onMove = (e: ReactPointerEvent<HTMLElement>) => {
    const d = drag.current;
    if (!d || d.id !== e.pointerId) return;
    place(e.clientX - d.dx, e.clientY - d.dy);
  };
  const onUp = (e: ReactPointerEvent<HTMLElement>) => {
    if (drag.current?.id === e.pointerId) drag.current = null;
  };

  return (
    <div ref={el} className="bc-toolbar" data-testid="bc-toolbar" style={{ left: pos.x, top: pos.y, maxHeight: Math.max(MIN_HEIGHT, roomHeight() - pos.y - EDGE) }} role="region" aria-label={t("bc.layoutTitle")}>
      <div className="bc-toolbar-title" data-testid="bc-toolbar-title" title={t("bc.dragToMove")} onPointerDown={onDown} onPointerMove={onMove} onPointerUp={onUp} onPointerCancel={onUp}>
        <span aria-hidden="true">⠿</span> {t("bc.layoutTitle")}
      </div>
      <div className="bc-toolbar-row">
        <button type="button" className="bc-btn bc-btn-primary" data-testid="bc-edit" onClick={onEdit}>
          {t("bc.editNotes")}
        </button>
        <Link className="bc-btn" to={normalHref} data-testid="bc-back">
          {t("bc.backToNormal")}
        </Link>
      </div>
      {RANGE_FIELDS.map((f) => {
        const r = RANGES[f];
        const id = `bc-range-${f}`;
        return (
          <div key={f} className="bc-range">
            <label htmlFor={id}>{t(RANGE_TEXT[f])}</label>
            <input
              id={id}
              type="range"
              data-testid={id}
              min={r.min}
              max={r.max}
              step={r.step}
              value={layout[f]}
              onChange={(e) => onLayout(withRange(layout, f, Number(e.target.value)))}
            />
            <output htmlFor={id} data-testid={`${id}-value`}>{unitOf(f, layout[f])}</output>
          </div>
        );
      })}
      <div className="bc-toolbar-row bc-toggles" role="group">
        {SHOW_FIELDS.map((f) => (
          <button key={f} type="button" className={`bc-toggle${layout[f] ? " is-on" : ""}`} aria-pressed={layout[f]} data-testid={`bc-show-${f}`} onClick={() => onLayout(withShow(layout, f, !layout[f]))}>
            {t(SHOW_TEXT[f])}
          </button>
        ))}
      </div>
      <fieldset className="bc-cards-pick" data-testid="bc-cards-pick">
        <legend>{t("bc.cardsToShow")}</legend>
        <div className="bc-card-checks">
          {cards.map((c) => (
            <label key={c.id} className="bc-card-check">
              <input type="checkbox" data-testid="bc-card-toggle" data-card-id={c.id} checked={!layout.hiddenCards.includes(c.id)} onChange={(e) => onLayout(withCardShown(layout, c.id, e.target.checked))} />
              <span>{c.label}</span>
            </label>
          ))}
        </div>
        <button type="button" className="bc-btn" data-testid="bc-show-all" onClick={() => onLayout(withAllCardsShown(layout))}>
          {t("bc.showAll")}
        </button>
      </fieldset>
      <div className="bc-toolbar-row">
        <button type="button" className="bc-btn" data-testid="bc-reset" onClick={() => onLayout({ ...DEFAULT_LAYOUT, hiddenCards: [] })}>
          {t("bc.reset")}
        </button>
        <button type="button" className="bc-btn" data-testid="bc-obs" onClick={onObsSize}>
          {t("bc.obsSize")}
        </button>
      </div>
      <p className="bc-toolbar-hint">{t("bc.settingsHint")}</p>
    </div>
  );
}
