// The plan tab read one card at a time: a list of the plan cards grouped by chip in catalogue
// order, each marked filled or not, and the chosen card at full size beside it.
import { useEffect, useMemo, useState, type MutableRefObject } from "react";
import { CHIP_TEXT_KEYS, catalogueIndex, chipOf, type ChipKey } from "../../sheets/catalogue";
import { byOrder, cardHasSummary } from "../../sheets/operations";
import type { Card } from "../../store/sheets";
import { useLang, useT } from "../../texts/useTexts";
import { cardOps } from "../grid/cardOps";
import { carriesMove, endRowDrag, readMoveDrag, readRowDrag } from "../../framedata/dragPayload";
import { isFilledForCount, titleCandidates, type PickView } from "../grid/CardGrid";
import { cardLabelOf } from "../moveText";
import { characterOfSheet, type SheetPageApi } from "../sheetPageApi";
import { cardsOfTab } from "../sheetQuery";
import type { UndoLists } from "../undoHistory";
import { CardView } from "./CardView";

export const READER_KEY = "toravel.planReader.lastCard.v1";

export interface DetailGroup {
  chip: ChipKey | null;
  cards: Card[];
}

/** Cards with a catalogue label first (catalogue order), then the rest by order; runs of one chip form a group. */
export function detailGroups(cards: readonly Card[]): DetailGroup[] {
  const sorted = byOrder(cards)
    .map((c, i) => ({ c, i, k: catalogueIndex(c.label) }))
    .sort((a, b) => a.k - b.k || a.i - b.i)
    .map((x) => x.c);
  const groups: DetailGroup[] = [];
  for (const c of sorted) {
    const chip = chipOf(c.label, "plan");
    const last = groups.at(-1);
    if (last && last.chip === chip) last.cards.push(c);
    else groups.push({ chip, cards: [c] });
  }
  return groups;
}

const isFilled = (c: Card) => cardHasSummary(c) || isFilledForCount(c);

function storedChoice(sheetId: string): string | null {
  try {
    const v = JSON.parse(sessionStorage.getItem(READER_KEY) ?? "{}");
    return typeof v?.[sheetId] === "string" ? v[sheetId] : null;
  } catch {
    return null;
  }
}

function storeChoice(sheetId: string, cardId: string): void {
  try {
    const v = JSON.parse(sessionStorage.getItem(READER_KEY) ?? "{}");
    sessionStorage.setItem(READER_KEY, JSON.stringify({ ...(v && typeof v === "object" ? v : {}), [sheetId]: cardId }));
  } catch {
    // the choice only lives for this window
  }
}

/** The card shown: the stored one, else the first filled card, else the first card. */
export function shownCardId(ordered: readonly Card[], stored: string | null): string | null {
  if (stored && ordered.some((c) => c.id === stored)) return stored;
  return (ordered.find(isFilled) ?? ordered[0])?.id ?? null;
}

export function PlanDetail({
  api, history, highlight, pick, onReadingOrder,
}: {
  api: SheetPageApi;
  history: MutableRefObject<UndoLists>;
  highlight: { cardId: string; lineId?: string; nonce: number } | null;
  pick?: PickView | null;
  onReadingOrder?: (tab: "plan", ids: string[]) => void;
}) {
  const t = useT();
  const lang = useLang();
  const ops = useMemo(() => cardOps(api.sheet.id, history), [api.sheet.id, history]);
  const cards = useMemo(() => cardsOfTab(api.sheet, "plan"), [api.sheet]);
  const groups = useMemo(() => detailGroups(cards), [cards]);
  const ordered = useMemo(() => groups.flatMap((g) => g.cards), [groups]);
  const [chosen, setChosen] = useState<string | null>(() => storedChoice(api.sheet.id));
  const shown = shownCardId(ordered, chosen);
  const card = ordered.find((c) => c.id === shown) ?? null;
  const moveById = useMemo(() => new Map((api.moves ?? []).map((m) => [m.id, m] as const)), [api.moves]);
  const candidates = useMemo(() => titleCandidates("plan", api.characterName, []), [api.characterName]);

  useEffect(() => onReadingOrder?.("plan", ordered.map((c) => c.id)), [onReadingOrder, ordered]);
  useEffect(() => setChosen(storedChoice(api.sheet.id)), [api.sheet.id]);
  // A card (or the card of a line) the page announces opens here.
  useEffect(() => {
    if (highlight && ordered.some((c) => c.id === highlight.cardId)) choose(highlight.cardId);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only a new announcement opens a card
  }, [highlight]);

  const choose = (id: string) => {
    setChosen(id);
    storeChoice(api.sheet.id, id);
  };
  const dropOn = (target: Card) => (e: React.DragEvent) => {
    const row = readRowDrag(e.dataTransfer);
    endRowDrag();
    if (row) {
      e.preventDefault();
      if (row.cardId !== target.id) ops.moveLineToCard(row.cardId, row.lineId, target.id);
      return;
    }
    const move = readMoveDrag(e.dataTransfer);
    if (!move) return;
    e.preventDefault();
    api.addMoveToCard({ id: move.id, cmd: move.cmd, text: move.text }, { cardId: target.id });
  };

  return (
    <div className="sp-detail" data-testid="plan-detail">
      <nav className="sp-detail-list" aria-label={t("sheet.planViewDetail")}>
        {groups.map((g, gi) => (
          <div key={gi} className="sp-detail-group">
            {g.chip ? <div className={`sp-detail-chip sp-chip-${g.chip}`}>{t(CHIP_TEXT_KEYS[g.chip])}</div> : null}
            {g.cards.map((c) => (
              <button
                key={c.id}
                type="button"
                className={`sp-detail-entry${c.id === shown ? " is-on" : ""}`}
                data-testid="detail-entry"
                data-card-id={c.id}
                aria-current={c.id === shown}
                onClick={() => choose(c.id)}
                onDragOver={(e) => {
                  if (carriesMove(e.dataTransfer)) e.preventDefault();
                }}
                onDrop={dropOn(c)}
              >
                <span className={`sp-filled-dot${isFilled(c) ? " is-filled" : ""}`} aria-hidden="true" />
                <span className="sp-detail-label">{cardLabelOf(c.label, lang, t)}</span>
                {pick?.badges.get(c.id) ? <kbd className="sp-badge">{pick.badges.get(c.id)}</kbd> : null}
              </button>
            ))}
          </div>
        ))}
      </nav>
      <div className="sp-detail-card">
        {card ? (
          <CardView
            key={card.id}
            card={card}
            tab="plan"
            ops={ops}
            moveById={moveById}
            moves={api.moves}
            titleCandidates={candidates}
            side={api.role === "your" ? "your" : "opp"}
            characterId={characterOfSheet(api, card.sheetId)}
            picked={pick?.selectedId === card.id}
            flashLineId={highlight?.cardId === card.id ? highlight.lineId ?? null : null}
            detail
            onOpenInsert={api.openInsert}
          />
        ) : null}
      </div>
    </div>
  );
}
