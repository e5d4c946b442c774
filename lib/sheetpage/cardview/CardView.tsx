// One card: its drag handle, title, chip, size toggle and delete control, its summary items and its
// lines of moves and free text. Moves and line rows can be dropped on the card or before a line.
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type PointerEvent as ReactPointerEvent } from "react";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import type { MoveRecord } from "../../framedata/types";
import { emptyFilter, filterMoves, moveSearchLabel } from "../../framedata/search";
import { ConfirmDialog } from "../../frame/ConfirmDialog";
import { showToast } from "../../frame/toast";
import { CHIP_TEXT_KEYS, chipOf } from "../../sheets/catalogue";
import { deleteBlockedTip, linesOf } from "../../sheets/operations";
import { displayCardLabel } from "../../sheets/labels";
import { schedulePendingEdit, flushPendingEdit } from "../../store/localStore";
import type { Card, CardLine } from "../../store/sheets";
import { fill, type Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { CardOps } from "../grid/cardOps";
import { tileInsertBefore } from "../grid/gridLayout";
import { carriesMove, endRowDrag, readMoveDrag, readRowDrag, ROW_TYPE, startRowDrag } from "../../framedata/dragPayload";
import { cardLabelOf, moveLineText, startupText } from "../moveText";
import { noteCardPin } from "../focus/QuickCheckBand";
import type { CardTab } from "../pageState";
import { CardCommunity } from "./CardCommunity";
import { CardSummary } from "./CardSummary";
import { PinFocusToggles } from "./PinFocusToggles";
import { TitleField } from "./TitleField";

export interface CardViewProps {
  card: Card;
  tab: CardTab;
  ops: CardOps;
  moveById: ReadonlyMap<string, MoveRecord>;
  moves: readonly MoveRecord[] | null;
  titleCandidates: readonly string[];
  side: "your" | "opp";
  /** The character of the card's sheet (the community button asks for its label's shares). */
  characterId?: string;
  /** Pick-mode key shown on the card, and whether it is the selected target. */
  badge?: string | null;
  picked?: boolean;
  flashLineId?: string | null;
  flashCard?: boolean;
  focusTitle?: boolean;
  /** Pointer-down on the drag handle; absent where the grid does not allow dragging. */
  onHandleDown?: (cardId: string, e: ReactPointerEvent<HTMLElement>) => void;
  /** Moves dropped on the card were added: the page toasts and flashes. */
  onAdded?: (cardId: string, lineId: string, moveName: string) => void;
  onDup?: (cardId: string, lineId: string | undefined, moveName: string) => void;
  detail?: boolean;
  /** Detail view: the add area opens the move search, whose choice goes into this card. */
  onOpenInsert?: (cardId: string) => void;
}

const TEXT_SUGGESTIONS = 30;

/** Rendered again only when its own props change: a drag elsewhere on the grid leaves it alone. */
export const CardView = memo(CardViewBody);

function CardViewBody(props: CardViewProps) {
  const { card, tab, ops, moveById, side, badge, picked, flashLineId, flashCard, onHandleDown, detail } = props;
  const t = useT();
  const lang = useLang();
  const [confirm, setConfirm] = useState(false);
  const [dragOver, setDragOver] = useState(false);
  // Counts the times a title without a move filter was chosen: each opens the community list.
  const [communityAsked, setCommunityAsked] = useState(0);
  const lines = linesOf(card);
  const lineIds = lines.map((l) => l.id);
  const chip = chipOf(card.label, card.tab ?? tab);
  const body = useRef<HTMLDivElement>(null);
  const scroller = useEdgeScroll(body);

  const dropMove = (e: DragEvent, beforeLineId?: string) => {
    const row = readRowDrag(e.dataTransfer);
    endRowDrag();
    if (row) {
      e.preventDefault();
      e.stopPropagation();
      if (row.cardId === card.id) {
        if (beforeLineId !== row.lineId) ops.moveLine(card.id, row.lineId, beforeLineId);
      } else if (e.altKey && row.moveRef) {
        addMove({ id: row.moveRef, cmd: row.cmd, text: row.text ?? "" }, beforeLineId);
      } else {
        const r = ops.moveLineToCard(row.cardId, row.lineId, card.id, beforeLineId);
        if (r === "dup") props.onDup?.(card.id, lines.find((l) => l.moveRef === row.moveRef)?.id, row.text ?? "");
      }
      return;
    }
    const move = readMoveDrag(e.dataTransfer);
    if (!move) return;
    e.preventDefault();
    e.stopPropagation();
    addMove({ id: move.id, cmd: move.cmd, text: move.text }, beforeLineId);
  };
  const addMove = (move: { id: string; cmd?: string; text: string }, beforeLineId?: string) => {
    const r = ops.addMoveLine(card.id, { moveRef: move.id, text: move.text, cmd: move.cmd }, beforeLineId);
    if (r === "dup") props.onDup?.(card.id, lines.find((l) => l.moveRef === move.id)?.id, move.text);
    else if (r) props.onAdded?.(card.id, r.lineId, move.text);
  };
  // One drop handler for every line row, so that a row whose line did not change is not rendered
  // again; it calls the handler of the card's latest render.
  const lineDrop = useRef<(e: DragEvent, lineId: string) => void>(() => undefined);
  lineDrop.current = (e, lineId) => {
    // Tiles of the detail view take a drop before or after them by the pointer's half.
    const r = (e.currentTarget as HTMLElement).getBoundingClientRect();
    const line = lines.find((l) => l.id === lineId);
    const right = !!detail && !!line?.moveRef && e.clientX > r.left + r.width / 2;
    dropMove(e, tileInsertBefore(lineIds, lineId, right));
  };
  const onLineDrop = useCallback((e: DragEvent, lineId: string) => lineDrop.current(e, lineId), []);
  const overProps = {
    onDragOver: (e: DragEvent) => {
      if (!carriesMove(e.dataTransfer)) return;
      e.preventDefault();
      e.dataTransfer.dropEffect = e.dataTransfer.types.includes(ROW_TYPE) && !e.altKey ? "move" : "copy";
      if (!dragOver) setDragOver(true);
      scroller.onDragOver(e);
    },
    onDragLeave: (e: DragEvent) => {
      if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDragOver(false);
    },
    onDrop: (e: DragEvent) => {
      setDragOver(false);
      dropMove(e);
    },
    // A drop taken by a line or a summary item inside stops there: the highlight still goes.
    onDropCapture: () => setDragOver(false),
  };

  const shownLabel = card.label ? displayCardLabel(card.label, lang) : "";
  const deleteCard = () => {
    setConfirm(false);
    const label = cardLabelOf(card.label, lang, t);
    ops.deleteCard(card.id);
    showToast(fill(t("card.deletedToast"), { label }));
  };

  return (
    <article
      className={`sp-card${dragOver ? " is-over" : ""}${picked ? " is-picked" : ""}${flashCard ? " is-flash" : ""}${detail ? " is-detail" : ""}`}
      data-testid="sheet-card"
      data-card-id={card.id}
      data-label={card.label ?? ""}
      {...overProps}
    >
      <header className="sp-card-head">
        {onHandleDown ? (
          <span className="sp-handle" data-testid="card-handle" title={t("tip.dragCard")} aria-hidden="true" onPointerDown={(e) => onHandleDown(card.id, e)}>
            ⠿
          </span>
        ) : null}
        {badge ? (
          <kbd className="sp-badge" data-testid="pick-badge">
            {badge}
          </kbd>
        ) : null}
        <TitleField
          card={card}
          tab={tab}
          ops={ops}
          candidates={props.titleCandidates}
          autoFocus={!!props.focusTitle}
          shown={shownLabel}
          moves={props.moves}
          onAddMoves={(list) => ops.addMoveLines(card.id, list)}
          onUnfilteredTitle={tab === "plan" ? () => setCommunityAsked((n) => n + 1) : undefined}
        />
        {tab === "plan" ? <CardCommunity card={card} ops={ops} openRequest={communityAsked} characterId={props.characterId} /> : null}
        {chip ? (
          <span className={`sp-chip sp-chip-${chip}`} title={chip === "kit" ? t("card.chipKitTip") : undefined} data-testid="card-chip">
            {t(CHIP_TEXT_KEYS[chip])}
          </span>
        ) : null}
        <button
          type="button"
          className="sp-icon-btn"
          data-testid="card-size"
          title={t(card.size === "large" ? "sheet.cardSizeSmall" : "sheet.cardSizeLarge")}
          aria-label={t(card.size === "large" ? "sheet.cardSizeSmall" : "sheet.cardSizeLarge")}
          onClick={() => ops.setCardSize(card.id, card.size === "large" ? "small" : "large")}
        >
          {card.size === "large" ? "▭" : "▬"}
        </button>
        <button type="button" className="sp-icon-btn" data-testid="card-delete" title={t("tip.deleteCard")} aria-label={t("tip.deleteCard")} onClick={() => setConfirm(true)}>
          ✕
        </button>
      </header>
      <div className="sp-card-body" ref={body}>
        {tab === "plan" ? <CardSummary card={card} ops={ops} /> : null}
        {tab === "plan" ? <h3 className="sp-subhead">{t("card.movesHeading")}</h3> : null}
        <ul className={`sp-lines${detail ? " is-tiles" : ""}`} data-testid="card-lines">
          {lines.map((l) => (
            <LineRow
              key={l.id}
              cardId={card.id}
              cardLabel={card.label}
              line={l}
              ops={ops}
              move={typeof l.moveRef === "string" ? moveById.get(l.moveRef) : undefined}
              moves={props.moves}
              side={side}
              lang={lang}
              flash={flashLineId === l.id}
              onDrop={onLineDrop}
            />
          ))}
        </ul>
        {detail && props.onOpenInsert ? (
          <button
            type="button"
            className="sp-add-line sp-add-area"
            data-testid="card-add-area"
            onClick={() => props.onOpenInsert?.(card.id)}
            onDragOver={(e) => {
              if (carriesMove(e.dataTransfer)) e.preventDefault();
            }}
          >
            ＋ {t("card.addMove")}
          </button>
        ) : (
          <button type="button" className="sp-add-line" data-testid="card-add-line" onClick={() => addLineAndFocus(ops, card.id)}>
            ＋ {t("card.addMove")}
          </button>
        )}
      </div>
      {confirm ? (
        <ConfirmDialog
          title={t("card.deleteTitle")}
          message={shownLabel || t("card.untitledInToast")}
          confirmLabel={t("confirm.delete")}
          danger
          onConfirm={deleteCard}
          onCancel={() => setConfirm(false)}
        />
      ) : null}
    </article>
  );
}

/** While something is dragged near a scrollable card's top or bottom, scroll it after 1 s of hovering. */
function useEdgeScroll(ref: React.RefObject<HTMLDivElement | null>) {
  const state = useRef<{ since: number; last: number; y: number; raf: number }>({ since: 0, last: 0, y: 0, raf: 0 });
  useEffect(() => () => cancelAnimationFrame(state.current.raf), []);
  const tick = () => {
    const s = state.current;
    const el = ref.current;
    const now = performance.now();
    if (!el || now - s.last > 700) {
      s.raf = 0;
      s.since = 0;
      return;
    }
    if (now - s.since >= 1000) {
      const r = el.getBoundingClientRect();
      if (s.y - r.top < 28) el.scrollTop -= Math.ceil(8 * (1 - Math.max(0, s.y - r.top) / 28));
      else if (r.bottom - s.y < 28) el.scrollTop += Math.ceil(8 * (1 - Math.max(0, r.bottom - s.y) / 28));
    }
    s.raf = requestAnimationFrame(tick);
  };
  return {
    onDragOver(e: DragEvent) {
      const s = state.current;
      const el = ref.current;
      if (!el || el.scrollHeight <= el.clientHeight) return;
      const now = performance.now();
      if (!s.since || now - s.last > 700) s.since = now;
      s.last = now;
      s.y = e.clientY;
      if (!s.raf) s.raf = requestAnimationFrame(tick);
    },
  };
}

interface LineRowProps {
  cardId: string;
  cardLabel: string | undefined;
  line: CardLine;
  ops: CardOps;
  move: MoveRecord | undefined;
  moves: readonly MoveRecord[] | null;
  side: "your" | "opp";
  lang: Lang;
  flash: boolean;
  onDrop: (e: DragEvent, lineId: string) => void;
}

/** Rendered again only when its own props change: an edit of another line of the card leaves it alone. */
const LineRow = memo(function LineRow({ cardId, cardLabel, line, ops, move, moves, side, lang, flash, onDrop }: LineRowProps) {
  const t = useT();
  const moveRef = typeof line.moveRef === "string" ? line.moveRef : "";
  const blocked = deleteBlockedTip(line);
  const [over, setOver] = useState(false);
  const dragProps = {
    onDragStart: (e: DragEvent) => {
      e.stopPropagation();
      startRowDrag(e.dataTransfer, { cardId, lineId: line.id, text: String(line.text ?? ""), cmd: String(line.cmd ?? move?.cmd ?? ""), moveRef });
    },
    onDragEnd: () => endRowDrag(),
  };
  const overProps = {
    onDragOver: (e: DragEvent) => {
      if (!carriesMove(e.dataTransfer)) return;
      e.preventDefault();
      if (!over) setOver(true);
    },
    onDragLeave: () => setOver(false),
    onDrop: (e: DragEvent) => {
      setOver(false);
      onDrop(e, line.id);
    },
  };
  const tools = (
    <span className="sp-line-tools">
      <PinFocusToggles
        pinned={!!line.pinned}
        focused={!!line.focused}
        testIds
        onPin={() => {
          if (!line.pinned) noteCardPin(cardLabelOf(cardLabel, lang, t), typeof line.moveRef === "string" && line.moveRef ? moveLineText(line.moveRef, lang) : String(line.text ?? ""), t);
          ops.togglePin(cardId, line.id);
        }}
        onFocus={() => ops.toggleFocus(cardId, line.id)}
      />
      <button
        type="button"
        className="sp-toggle"
        data-testid="line-delete"
        disabled={!!blocked}
        title={t(blocked ?? "tip.deleteLine")}
        aria-label={t(blocked ?? "tip.deleteLine")}
        onClick={() => ops.deleteLine(cardId, line.id)}
      >
        ✕
      </button>
    </span>
  );
  if (moveRef) {
    const name = String(line.text ?? "") || move?.name || moveRef;
    const cmd = String(line.cmd ?? move?.cmd ?? "");
    const su = startupText(move?.su);
    return (
      <li
        className={`sp-line is-move${over ? " is-over" : ""}${flash ? " is-flash" : ""}`}
        data-testid="card-line"
        data-line-id={line.id}
        data-move-ref={moveRef}
        data-move-side={side}
        draggable
        {...dragProps}
        {...overProps}
      >
        <span className="sp-line-name">{name}</span>
        <span className="sp-line-cmd" title={cmd || undefined}>
          {cmd ? <CommandGlyphs cmd={cmd} size={13} moveId={moveRef} wrap /> : null}
        </span>
        {su ? <span className="sp-line-su">{su}</span> : null}
        {tools}
      </li>
    );
  }
  return (
    <li className={`sp-line is-text${over ? " is-over" : ""}${flash ? " is-flash" : ""}`} data-testid="card-line" data-line-id={line.id} {...overProps}>
      <span className="sp-grip" draggable title={t("tip.dragReorder")} {...dragProps} aria-hidden="true">
        ⋮⋮
      </span>
      <TextLine cardId={cardId} line={line} ops={ops} moves={moves} lang={lang} side={side} />
      {tools}
    </li>
  );
});

function TextLine({ cardId, line, ops, moves, lang, side }: { cardId: string; line: CardLine; ops: CardOps; moves: readonly MoveRecord[] | null; lang: Lang; side: "your" | "opp" }) {
  const t = useT();
  const [text, setText] = useState(String(line.text ?? ""));
  const [focused, setFocused] = useState(false);
  const [sel, setSel] = useState(-1);
  const composing = useRef(false);
  const input = useRef<HTMLInputElement>(null);
  const field = `line:${line.id}`;
  // A line just added by Enter or "add line" takes the caret as it mounts, before the next key
  // event, so keys typed right after Enter land in the new line.
  useLayoutEffect(() => {
    if (focusOnMount !== line.id) return;
    focusOnMount = null;
    input.current?.focus();
  }, [line.id]);
  useEffect(() => {
    if (!focused) setText(String(line.text ?? ""));
  }, [line.text, focused]);
  const suggestions = useMemo(() => {
    const q = text.trim();
    if (!focused || !q || !moves) return [];
    return filterMoves(moves, { ...emptyFilter(), q }, { lang }).slice(0, TEXT_SUGGESTIONS);
  }, [focused, text, moves, lang]);
  useEffect(() => setSel(-1), [suggestions]);
  const firstWord = text.trim().split(/\s+/)[0] ?? "";
  const refId = moves?.some((m) => m.id === firstWord) ? firstWord : undefined;

  const save = (v: string) => schedulePendingEdit(field, () => ops.updateLineText(cardId, line.id, v));
  const choose = (m: MoveRecord) => {
    flushPendingEdit(field);
    const r = ops.setLineMove(cardId, line.id, { moveRef: m.id, text: moveName(m, lang), cmd: m.cmd });
    if (r === "dup") showToast(fill(t("sheet.dupInCard"), { name: moveName(m, lang) }));
  };
  return (
    <span className="sp-textline" data-move-ref={refId} data-move-side={refId ? side : undefined}>
      <input
        ref={input}
        className="sp-line-input"
        data-testid="line-text"
        value={text}
        placeholder={t("card.linePlaceholder")}
        aria-label={t("card.linePlaceholder")}
        onChange={(e) => {
          setText(e.target.value);
          save(e.target.value);
        }}
        onFocus={() => setFocused(true)}
        onBlur={() => {
          setFocused(false);
          flushPendingEdit(field);
          if (text.trim() === "") ops.deleteLine(cardId, line.id);
        }}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        onKeyDown={(e) => {
          if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229) return;
          if (suggestions.length && (e.key === "ArrowDown" || e.key === "ArrowUp")) {
            e.preventDefault();
            const n = suggestions.length;
            setSel((s) => (s < 0 ? (e.key === "ArrowDown" ? 0 : n - 1) : (s + (e.key === "ArrowDown" ? 1 : -1) + n) % n));
            return;
          }
          if (e.key === "Enter") {
            e.preventDefault();
            if (sel >= 0 && suggestions[sel]) {
              choose(suggestions[sel]);
              return;
            }
            flushPendingEdit(field);
            addLineAndFocus(ops, cardId, line.id);
          } else if (e.key === "Escape") {
            (e.target as HTMLInputElement).blur();
          }
        }}
      />
      {suggestions.length ? (
        <ul className="sp-suggest" role="listbox" data-testid="line-suggestions">
          {suggestions.map((m, i) => (
            <li
              key={m.id}
              role="option"
              aria-selected={i === sel}
              className={i === sel ? "is-on" : undefined}
              data-testid="line-suggestion"
              onPointerDown={(e) => {
                e.preventDefault();
                choose(m);
              }}
            >
              <span className="sp-line-name">{moveName(m, lang)}</span>
              <span className="sp-line-cmd">{m.cmd}</span>
            </li>
          ))}
        </ul>
      ) : null}
    </span>
  );
}

const moveName = (m: MoveRecord, lang: Lang) => moveSearchLabel(m, lang);

/** The id of a text line that should take the caret when it mounts. */
let focusOnMount: string | null = null;

/** Adds a text line (after `afterLineId`, else at the end) and puts the caret in it. */
function addLineAndFocus(ops: CardOps, cardId: string, afterLineId?: string) {
  const id = ops.addLine(cardId, afterLineId);
  if (!id) return;
  focusOnMount = id;
  // Where the line was drawn before this returned, it missed the mark: focus it on the next frame.
  requestAnimationFrame(() => {
    if (focusOnMount !== id) return;
    focusOnMount = null;
    document.querySelector<HTMLInputElement>(`[data-line-id="${id}"] input`)?.focus();
  });
}
