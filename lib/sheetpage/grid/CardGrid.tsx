// The grid of one card tab: columns from the width or the user's preference, cards placed from
// their stored positions, dragged by their handle (pointer events), rows swapped, the tab laid out
// by chip, and the add-card button that also takes dropped moves and rows.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type MutableRefObject, type PointerEvent as ReactPointerEvent } from "react";
import { showToast } from "../../frame/toast";
import { useTouchLayout } from "../../game/platformKind";
import { catalogueOf, kitLabelOf, isKitCharacter, stanceLabelsOf, WATCH_LABEL } from "../../sheets/catalogue";
import { layoutByChip } from "../../sheets/layout";
import { linesOf, summaryItemsOf } from "../../sheets/operations";
import { patchSettings } from "../../store/localStore";
import type { Card } from "../../store/sheets";
import { fill, fillCounts } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { CardView } from "../cardview/CardView";
import { movesToWatchCard } from "../cardActions";
import { cardLabelOf } from "../moveText";
import type { CardTab } from "../pageState";
import { characterOfSheet, type SheetPageApi } from "../sheetPageApi";
import { cardsOfTab } from "../sheetQuery";
import type { UndoLists } from "../undoHistory";
import { cardOps } from "./cardOps";
import { carriesMove, readMoveDrag, readRowDrag } from "../../framedata/dragPayload";
import { startEdgeScroll, type EdgeScroll } from "../hover/edgeScroll";
import {
  applyDrop,
  CARD_ROWS,
  colsPreference,
  columnCount,
  GAP,
  linesSetting,
  placeCards,
  planDrop,
  readingOrder,
  rowBands,
  rowHeight,
  rowsUsed,
  swapRows,
  type ColsPreference,
  type DropPlan,
  type LinesSetting,
  type Placed,
} from "./gridLayout";
import { useSettings } from "../../store/hooks";

export interface PickView {
  /** Badge key per card id, in reading order. */
  badges: ReadonlyMap<string, string>;
  selectedId: string | null;
}

export interface CardGridProps {
  api: SheetPageApi;
  tab: CardTab;
  active: boolean;
  highlight: { cardId: string; lineId?: string; nonce: number } | null;
  history: MutableRefObject<UndoLists>;
  pick?: PickView | null;
  onReadingOrder?: (tab: CardTab, ids: string[]) => void;
  focusCardId?: string | null;
}


/** Filled: at least one line that refers to a move or has text. */
export const isFilledForCount = (c: Card) => linesOf(c).some((l) => !!l.moveRef || String(l.text ?? "").trim() !== "");

/** Titles offered while typing a card title in this tab. */
export function titleCandidates(tab: CardTab, characterName: string, defaultMoveLabels: readonly string[]): string[] {
  const list =
    tab === "plan"
      ? [...catalogueOf().map((e) => e.label), ...(isKitCharacter(characterName) ? [kitLabelOf()] : []), ...stanceLabelsOf(characterName)]
      : [...defaultMoveLabels, WATCH_LABEL];
  return [...new Set(list)];
}

interface DragState {
  id: string;
  pointerId: number;
  dx: number;
  dy: number;
  plan: DropPlan;
}

/** The bottom of the frame's sticky header: the window's top scroll band starts there. */
export const headerBottom = () => Math.max(0, document.querySelector(".trvl-header")?.getBoundingClientRect().bottom ?? 0);

const samePlan = (a: DropPlan, b: DropPlan) =>
  a === b || (!!a && !!b && a.kind === b.kind && (a.kind === "swap" ? a.withId === (b as { withId: string }).withId : a.x === (b as { x: number }).x && a.y === (b as { y: number }).y));

/**
 * The last render's array while it holds the same cards: the stored list keeps the objects of cards
 * a write left alone, so a write to another tab or sheet leaves the placing of this grid as it was.
 */
function useSameCards(next: Card[]): Card[] {
  const last = useRef(next);
  const prev = last.current;
  if (prev !== next && (prev.length !== next.length || prev.some((c, i) => c !== next[i]))) last.current = next;
  return last.current;
}

export function CardGrid({ api, tab, active, highlight, history, pick, onReadingOrder, focusCardId }: CardGridProps) {
  const t = useT();
  const lang = useLang();
  const touch = useTouchLayout();
  const settings = useSettings();
  const lines: LinesSetting = linesSetting(settings.cardLines, tab);
  const pref: ColsPreference = colsPreference(settings.cardCols);
  const wrap = useRef<HTMLDivElement>(null);
  const grid = useRef<HTMLDivElement>(null);
  const [width, setWidth] = useState<number | null>(null);
  const [drag, setDrag] = useState<DragState | null>(null);
  const [menu, setMenu] = useState(false);
  const [created, setCreated] = useState<string | null>(null);
  const [flash, setFlash] = useState<{ cardId: string; lineId?: string } | null>(null);
  const ops = useMemo(() => cardOps(api.sheet.id, history), [api.sheet.id, history]);
  const cards = useSameCards(useMemo(() => cardsOfTab(api.sheet, tab), [api.sheet, tab]));
  const moveById = useMemo(() => new Map((api.moves ?? []).map((m) => [m.id, m] as const)), [api.moves]);
  const defaultMoveLabels = useMemo(() => cardsOfTab(api.sheet, "moves").map((c) => String(c.label ?? "")).filter(Boolean), [api.sheet]);
  // Keyed by the labels' content, not the sheet: every card takes the list, and a write that leaves
  // the move cards' titles alone must not hand each card a new one.
  const labelsKey = JSON.stringify(defaultMoveLabels);
  const candidates = useMemo(
    () => titleCandidates(tab, api.characterName, defaultMoveLabels),
    [tab, api.characterName, labelsKey], // eslint-disable-line react-hooks/exhaustive-deps -- keyed by the labels' content so an unrelated write keeps the list
  );

  useLayoutEffect(() => {
    const el = wrap.current;
    if (!el) return;
    const measure = () => {
      const w = el.clientWidth;
      if (w > 0) setWidth(w);
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, []);

  const cols = columnCount(width, pref);
  const placed = useMemo(() => placeCards(cards, cols), [cards, cols]);
  const order = useMemo(() => readingOrder(placed), [placed]);
  useEffect(() => onReadingOrder?.(tab, order), [onReadingOrder, tab, order]);

  const rowH = rowHeight(lines);
  const colW = width === null ? 0 : (width - GAP * (cols - 1)) / cols;
  const canArrange = cols >= 2 && !touch;
  const shownPlaced = drag?.plan ? applyDrop(placed, drag.id, drag.plan) : placed;
  const rows = rowsUsed(shownPlaced);

  // A card or line the page wants in view: flash it once its element exists.
  useEffect(() => {
    if (!highlight || !active) return;
    if (!cards.some((c) => c.id === highlight.cardId)) return;
    setFlash({ cardId: highlight.cardId, lineId: highlight.lineId });
    let tries = 0;
    const timer = setInterval(() => {
      const sel = highlight.lineId ? `[data-line-id="${highlight.lineId}"]` : `[data-card-id="${highlight.cardId}"]`;
      const el = wrap.current?.querySelector<HTMLElement>(sel);
      if (el || ++tries >= 20) {
        clearInterval(timer);
        el?.scrollIntoView({ block: "center", behavior: "auto" });
      }
    }, 60);
    const off = setTimeout(() => setFlash(null), 1400);
    return () => {
      clearInterval(timer);
      clearTimeout(off);
    };
  }, [highlight, active, cards]);

  const writeLayout = useCallback(
    (next: readonly Placed[]) => {
      ops.applyLayout(next.map((p) => ({ id: p.id, x: p.x, y: p.y })), cols, cols === (pref ?? 4));
    },
    [ops, cols, pref],
  );

  // ---- dragging a card by its handle. A pointer move only moves the dragged cell (a transform
  // written straight to its element); React renders again only when the drop plan changes.
  const dragRef = useRef<DragState | null>(null);
  dragRef.current = drag;
  const at = useRef({ left: 0, top: 0 });
  const edge = useRef<EdgeScroll | null>(null);
  const live = useRef({ placed, shownPlaced, cols, colW, rowH, canArrange });
  live.current = { placed, shownPlaced, cols, colW, rowH, canArrange };
  const placeDragged = useCallback(() => {
    const d = dragRef.current;
    const el = d ? grid.current?.querySelector<HTMLElement>(`[data-cell-id="${CSS.escape(d.id)}"]`) : null;
    const p = d ? live.current.shownPlaced.find((x) => x.id === d.id) : undefined;
    if (!el || !p) return;
    const { colW: cw, rowH: rh } = live.current;
    el.style.transform = `translate(${at.current.left - p.x * (cw + GAP)}px, ${at.current.top - p.y * (rh + GAP)}px)`;
  }, []);
  const updateDrag = useCallback(
    (clientX: number, clientY: number) => {
      const d = dragRef.current;
      if (!d || !grid.current) return;
      const { placed: pl, cols: c, colW: cw, rowH: rh } = live.current;
      const r = grid.current.getBoundingClientRect();
      at.current = { left: clientX - d.dx - r.left, top: clientY - d.dy - r.top };
      const plan = planDrop(pl, d.id, at.current.left / (cw + GAP), at.current.top / (rh + GAP), c);
      if (!samePlan(plan, d.plan)) {
        const next = { ...d, plan };
        dragRef.current = next;
        setDrag(next);
      }
      placeDragged();
    },
    [placeDragged],
  );
  useLayoutEffect(() => {
    if (drag) placeDragged();
  });

  const onHandleDown = useCallback((cardId: string, e: ReactPointerEvent<HTMLElement>) => {
    const { canArrange: can, placed: pl } = live.current;
    if (!can || e.button !== 0 || !grid.current) return;
    const el = (e.currentTarget as HTMLElement).closest<HTMLElement>("[data-card-id]");
    if (!el || !pl.some((x) => x.id === cardId)) return;
    e.preventDefault();
    const r = el.getBoundingClientRect();
    const g = grid.current.getBoundingClientRect();
    (e.currentTarget as HTMLElement).setPointerCapture?.(e.pointerId);
    at.current = { left: r.left - g.left, top: r.top - g.top };
    const next: DragState = { id: cardId, pointerId: e.pointerId, dx: e.clientX - r.left, dy: e.clientY - r.top, plan: null };
    dragRef.current = next;
    setDrag(next);
  }, []);
  const dragId = drag?.id ?? null;
  useEffect(() => {
    if (!dragId) return;
    const scroll = startEdgeScroll({ kind: "pointer", area: () => wrap.current, headerBottom, resendPointer: updateDrag });
    edge.current = scroll;
    const cell = () => grid.current?.querySelector<HTMLElement>(`[data-cell-id="${CSS.escape(dragId)}"]`);
    const move = (e: PointerEvent) => {
      if (e.pointerId !== dragRef.current?.pointerId) return;
      scroll.move(e.clientX, e.clientY);
      updateDrag(e.clientX, e.clientY);
    };
    const finish = (e: PointerEvent, drop: boolean) => {
      const d = dragRef.current;
      if (!d || e.pointerId !== d.pointerId) return;
      if (drop) updateDrag(e.clientX, e.clientY);
      const plan = dragRef.current?.plan ?? null;
      const pl = live.current.placed;
      dragRef.current = null;
      setDrag(null);
      if (drop && plan) writeLayout(applyDrop(pl, d.id, plan));
    };
    const up = (e: PointerEvent) => finish(e, true);
    const cancel = (e: PointerEvent) => finish(e, false);
    window.addEventListener("pointermove", move);
    window.addEventListener("pointerup", up);
    window.addEventListener("pointercancel", cancel);
    return () => {
      window.removeEventListener("pointermove", move);
      window.removeEventListener("pointerup", up);
      window.removeEventListener("pointercancel", cancel);
      scroll.stop();
      edge.current = null;
      const el = cell();
      if (el) el.style.transform = "";
    };
  }, [dragId, updateDrag, writeLayout]);

  // ---- the add-card button, also a drop target
  const addCard = () => {
    const id = ops.addCard("", tab);
    if (id) setCreated(id);
  };
  const dropOnAdd = (e: React.DragEvent) => {
    const row = readRowDrag(e.dataTransfer);
    if (row) {
      e.preventDefault();
      const watch = movesToWatchCard(cards);
      if (watch) {
        if (watch.id === row.cardId) return;
        const r = ops.relocateLine(row.cardId, row.lineId, watch.id, linesOf(watch).length);
        if (r === "skip") showToast(fill(t("sheet.dupInCard"), { name: row.text ?? "" }));
      } else {
        const id = ops.addCardFromRow(WATCH_LABEL, row.cardId, row.lineId, tab);
        if (id) highlightCreated(id);
      }
      return;
    }
    const move = readMoveDrag(e.dataTransfer);
    if (!move) return;
    e.preventDefault();
    const r = api.addMoveToCard({ id: move.id, cmd: move.cmd, text: move.text }, { tab });
    if (r.kind === "created") highlightCreated(r.cardId);
  };
  const highlightCreated = (id: string) => {
    setCreated(id);
    setTimeout(() => setCreated((c) => (c === id ? null : c)), 700);
  };

  // Stable callbacks, so that a card view renders again only when its own props change.
  const textRef = useRef({ cards, lang, t });
  textRef.current = { cards, lang, t };
  const onAdded = useCallback((cardId: string, _lineId: string, moveName: string) => {
    const { cards: cs, lang: lg, t: tr } = textRef.current;
    const card = cs.find((c) => c.id === cardId);
    showToast(fill(tr("sheet.toastAdded"), { card: cardLabelOf(card?.label, lg, tr), move: moveName }));
  }, []);
  const onDup = useCallback((cardId: string, lineId: string | undefined, moveName: string) => {
    showToast(fill(textRef.current.t("sheet.dupInCard"), { name: moveName }));
    setFlash({ cardId, lineId });
    setTimeout(() => setFlash(null), 1000);
  }, []);

  const filled = useMemo(() => cards.filter((c) => isFilledForCount(c) || summaryItemsOf(c).some((it) => String(it.text ?? "").trim())).length, [cards]);
  const bands = rowBands(placed);
  const setLines = (n: LinesSetting) => {
    const cur = settings.cardLines && typeof settings.cardLines === "object" ? (settings.cardLines as object) : {};
    patchSettings({ cardLines: { ...cur, [tab]: n } });
  };
  const setCols = (p: ColsPreference) => patchSettings({ cardCols: p ?? undefined });

  const arrange = () => {
    const pos = layoutByChip(cards, cols);
    writeLayout(placed.map((p) => ({ ...p, ...(pos.get(p.id) ?? {}) })));
  };

  return (
    <div className={`sp-grid-wrap${drag ? " is-dragging" : ""}`} data-testid={`card-grid-${tab}`} data-cols={cols}>
      <div className="sp-grid-tools">
        {tab === "plan" ? (
          <span className="sp-filled" data-testid="plan-filled">
            {t("sheet.planFilled")} {filled}/{cards.length}
          </span>
        ) : null}
        <span className="sp-spacer" />
        {tab === "plan" && canArrange && cards.length > 1 ? (
          <button type="button" className="sp-tool" data-testid="arrange-by-chip" onClick={arrange}>
            {t("sheet.arrangeByChip")}
          </button>
        ) : null}
        <div className="sp-menu-wrap">
          <button type="button" className="sp-tool" data-testid="card-size-menu" aria-expanded={menu} title={t("sheet.cardSizeTip")} onClick={() => setMenu((m) => !m)}>
            {t("sheet.cardSize")}
          </button>
          {menu ? (
            <div className="sp-menu" role="menu" data-testid="card-size-panel">
              <div className="sp-menu-head">{t("sheet.cardHeight")}</div>
              <div className="sp-menu-row">
                {([4, 5, 6] as const).map((n) => (
                  <button key={n} type="button" role="menuitemradio" aria-checked={lines === n} className={lines === n ? "is-on" : undefined} data-testid={`card-lines-${n}`} onClick={() => setLines(n)}>
                    {n}
                  </button>
                ))}
              </div>
              <div className="sp-menu-head">{t("sheet.cardCols")}</div>
              <div className="sp-menu-row">
                {([null, 3, 4, 5] as const).map((p) => {
                  const gives = columnCount(width, p);
                  const label = p === null ? `${t("sheet.cardColsAuto")} (${fillCounts(t("cardgrid.cols"), { n: gives }, lang)})` : gives < p ? fillCounts(t("cardgrid.colsShort"), { n: gives, want: p }, lang) : fillCounts(t("cardgrid.cols"), { n: gives }, lang);
                  return (
                    <button key={String(p)} type="button" role="menuitemradio" aria-checked={pref === p} className={pref === p ? "is-on" : undefined} data-testid={`card-cols-${p ?? "auto"}`} onClick={() => setCols(p)}>
                      {label}
                    </button>
                  );
                })}
              </div>
            </div>
          ) : null}
        </div>
        <button
          type="button"
          className="sp-tool sp-add-card"
          data-testid="add-card"
          title={t("help.newCard")}
          onClick={addCard}
          onDragOver={(e) => {
            if (carriesMove(e.dataTransfer)) e.preventDefault();
          }}
          onDrop={dropOnAdd}
        >
          ＋ {t("card.addShort")}
          {pick?.badges.has("__watch") ? <kbd className="sp-badge">0</kbd> : null}
        </button>
      </div>
      {tab === "plan" && cards.length === 0 ? <PlanEmpty api={api} ops={ops} /> : null}
      {tab === "moves" && api.moves?.length === 0 && cards.length === 0 ? (
        <p className="sp-no-data" data-testid="moves-no-data">{t("framedata.noData")}</p>
      ) : null}
      <div className={`sp-grid-area${canArrange && tab === "plan" && bands.length > 1 ? " has-rows" : ""}`} ref={wrap}>
        {canArrange && tab === "plan" && bands.length > 1 ? (
          <div className="sp-row-buttons" aria-hidden={false}>
            {bands.map((b, i) => (
              <div key={b} className="sp-row-btns" style={{ top: b * CARD_ROWS * (rowH + GAP) }}>
                {i > 0 ? (
                  <button type="button" data-testid="row-up" title={t("sheet.rowUp")} aria-label={t("sheet.rowUp")} onClick={() => writeLayout(swapRows(placed, b, -1))}>
                    ↑
                  </button>
                ) : null}
                {i < bands.length - 1 ? (
                  <button type="button" data-testid="row-down" title={t("sheet.rowDown")} aria-label={t("sheet.rowDown")} onClick={() => writeLayout(swapRows(placed, b, 1))}>
                    ↓
                  </button>
                ) : null}
              </div>
            ))}
          </div>
        ) : null}
        <div
          ref={grid}
          className="sp-grid"
          data-testid="sheet-grid"
          style={{
            gridTemplateColumns: `repeat(${cols}, minmax(0, 1fr))`,
            gridTemplateRows: rows ? `repeat(${rows}, ${rowH}px)` : undefined,
            gridAutoRows: `${rowH}px`,
            gap: GAP,
          }}
        >
          {cards.map((card) => {
            const p = shownPlaced.find((x) => x.id === card.id)!;
            const dragging = drag?.id === card.id;
            const swapTarget = drag?.plan?.kind === "swap" && drag.plan.withId === card.id;
            return (
              <div
                key={card.id}
                className={`sp-cell${dragging ? " is-dragged" : ""}${swapTarget ? " is-swap" : ""}${created === card.id ? " is-new" : ""}`}
                data-testid="grid-cell"
                data-cell-id={card.id}
                data-x={p.x}
                data-y={p.y}
                style={{ gridColumn: `${p.x + 1} / span ${p.w}`, gridRow: `${p.y + 1} / span ${CARD_ROWS}` }}
              >
                {swapTarget ? <span className="sp-swap-mark" aria-hidden="true">⇄</span> : null}
                <CardView
                  card={card}
                  tab={tab}
                  ops={ops}
                  moveById={moveById}
                  moves={api.moves}
                  titleCandidates={candidates}
                  side={api.role === "your" ? "your" : "opp"}
                  characterId={characterOfSheet(api, card.sheetId)}
                  badge={pick?.badges.get(card.id) ?? null}
                  picked={pick?.selectedId === card.id}
                  flashCard={flash?.cardId === card.id && !flash.lineId}
                  flashLineId={flash?.cardId === card.id ? flash.lineId ?? null : null}
                  focusTitle={created === card.id || focusCardId === card.id}
                  onHandleDown={canArrange ? onHandleDown : undefined}
                  onAdded={onAdded}
                  onDup={onDup}
                />
              </div>
            );
          })}
          {drag?.plan?.kind === "move" ? (
            <div
              className="sp-ghost"
              style={{ gridColumn: `${drag.plan.x + 1} / span ${placed.find((x) => x.id === drag.id)?.w ?? 1}`, gridRow: `${drag.plan.y + 1} / span ${CARD_ROWS}` }}
            />
          ) : null}
        </div>
      </div>
    </div>
  );
}

/** An empty plan tab: one button per catalogue label of the character, each adding that card. */
function PlanEmpty({ api, ops }: { api: SheetPageApi; ops: ReturnType<typeof cardOps> }) {
  const t = useT();
  const lang = useLang();
  const labels = titleCandidates("plan", api.characterName, []);
  return (
    <div className="sp-plan-empty" data-testid="plan-empty">
      <p>{t("sheet.planEmptyLead")}</p>
      <div className="sp-plan-empty-list">
        {labels.map((l) => (
          <button key={l} type="button" className="sp-tool" onClick={() => ops.addCard(l, "plan")}>
            {cardLabelOf(l, lang, t)}
          </button>
        ))}
      </div>
    </div>
  );
}
