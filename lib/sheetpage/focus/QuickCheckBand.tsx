// The quick-check band of the sheet page: the active sheet's pinned lines and summary items as
// chips, reordered by dragging, unpinned with ✕, and a drop target for moves.

import { useRef, useState, type DragEvent } from "react";
import { showToast } from "../../frame/toast";
import { CommandGlyphs } from "../../framedata/CommandGlyphs";
import { RefTextView } from "../../moveref/pages/RefTextEditor";
import { MOVE_DRAG_TYPE, readDraggedMove } from "../../moveref/refText";
import { WATCH_LABEL } from "../../sheets/catalogue";
import { displayCardLabel } from "../../sheets/labels";
import { addCardWithPinnedMove, addPinnedMoveLine, byOrder, pinMoveExclusive, togglePin, type LineMove, type Outcome } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { trackValue } from "../../telemetry/analytics";
import type { Sheet } from "../../store/sheets";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { CommunityMarkedButton, QcSuggestions } from "./CommunityMarked";
import { chipDropIndex, quickCheckItems, reorderedIds, type SheetItem } from "./focusRules";
import "./focus.css";
import { OPEN_CARD_EVENT } from "../../bridge/windowEvents";

const FLASH_MS = 1400;
const FIND_EVERY_MS = 60;
const FIND_TRIES = 20;

/** Opens a card: the page switches to its tab, then it is scrolled to the middle and flashed. */
export function jumpToCard(cardId: string, tab: "plan" | "moves", role: "your" | "opponent"): void {
  window.dispatchEvent(new CustomEvent(OPEN_CARD_EVENT, { detail: { cardId, tab, role } }));
  let tries = 0;
  const look = () => {
    const el = document.querySelector<HTMLElement>(`[data-card-id="${CSS.escape(cardId)}"]`);
    if (el) {
      el.scrollIntoView({ block: "center", behavior: "smooth" });
      el.classList.remove("qc-flash", "qc-flash-your", "qc-flash-opponent");
      void el.offsetWidth;
      el.classList.add("qc-flash", `qc-flash-${role}`);
      setTimeout(() => el.classList.remove("qc-flash", `qc-flash-${role}`), FLASH_MS);
      return;
    }
    if (++tries < FIND_TRIES) setTimeout(look, FIND_EVERY_MS);
  };
  look();
}

/** A move dropped on the band: its line becomes the only pinned one, else it joins Moves to Watch pinned. */
export function pinDroppedMove(sheetId: string, move: LineMove): void {
  onStoredSheet<unknown>(sheetId, (s): Outcome<unknown> => {
    const exclusive = pinMoveExclusive(s, move.moveRef);
    if (exclusive.result === "ok") return exclusive;
    const watch = byOrder((s.cards ?? []).filter((c) => String(c.label ?? "").trim() === WATCH_LABEL))[0];
    if (watch) {
      const added = addPinnedMoveLine(s, watch.id, move);
      if (added.sheet) return added;
    }
    return addCardWithPinnedMove(s, WATCH_LABEL, move);
  });
}

export function QuickCheckBand({ sheet, role, tabOf, slug = "" }: { sheet: Sheet; role: "your" | "opponent"; tabOf: (cardId: string) => "plan" | "moves"; slug?: string }) {
  const t = useT();
  const lang = useLang();
  const items = quickCheckItems(sheet);
  const [moveOver, setMoveOver] = useState(false);
  const [dragId, setDragId] = useState<string | null>(null);
  const list = useRef<HTMLUListElement>(null);

  const unpin = (x: SheetItem) => {
    onStoredSheet(sheet.id, (s) => togglePin(s, x.cardId, x.lineId));
    showToast(fill(t("sheet.toastQcRemoved"), { card: displayCardLabel(x.cardLabel, lang), move: x.text || x.cmd || t("qc.emptyLine") }));
  };

  const onDragOver = (ev: DragEvent<HTMLElement>) => {
    if (ev.dataTransfer.types.includes(MOVE_DRAG_TYPE)) {
      ev.preventDefault();
      setMoveOver(true);
    } else if (dragId) {
      ev.preventDefault();
    }
  };
  const onDrop = (ev: DragEvent<HTMLElement>) => {
    setMoveOver(false);
    const move = readDraggedMove(ev.dataTransfer);
    if (move) {
      ev.preventDefault();
      const text = move.name || move.cmd || move.id;
      const line: LineMove = { text, moveRef: move.id };
      if (move.cmd) line.cmd = move.cmd;
      pinDroppedMove(sheet.id, line);
      return;
    }
    const moved = dragId;
    setDragId(null);
    if (!moved) return;
    ev.preventDefault();
    const chips = [...(list.current?.querySelectorAll<HTMLElement>("[data-qc-chip]") ?? [])].filter((el) => el.dataset.id !== moved);
    const at = chipDropIndex(chips.map((el) => el.getBoundingClientRect()), ev.clientX, ev.clientY);
    const before = chips[at]?.dataset.id ?? "";
    const ids = reorderedIds(items.map((x) => x.lineId), moved, before);
    onStoredSheet(sheet.id, (s) => ({ sheet: { ...s, qcOrder: ids }, result: undefined }));
  };

  return (
    <section
      className={`qc-band${moveOver ? " is-drop" : ""}`}
      data-testid="qc-band"
      aria-label={t("qc.title")}
      onDragOver={onDragOver}
      onDragLeave={(ev) => {
        if (!ev.currentTarget.contains(ev.relatedTarget as Node | null)) setMoveOver(false);
      }}
      onDrop={onDrop}
    >
      <header className="qc-head">
        <h2 className="qc-title">{t("qc.title")}</h2>
        <span className="qc-hint" data-testid="qc-hint">
          {moveOver ? t("qc.dropHint") : (
            <>
              <PinIcon /> {t("qc.addHint")}
            </>
          )}
        </span>
        <CommunityMarkedButton sheet={sheet} slug={slug} kind="qc" label={t("qc.communityHeading")} />
      </header>
      {items.length === 0 ? (
        <p className="qc-empty" data-testid="qc-empty">
          {(() => {
            const [a, b] = t("qc.emptyPin").split("{icon}");
            return (
              <>
                {a}
                <PinIcon />
                {b ?? ""}
              </>
            );
          })()}
        </p>
      ) : (
        <ul className="qc-chips" ref={list}>
          {items.map((x) => (
            <li
              key={x.lineId}
              className={`qc-chip qc-chip-${role}${dragId === x.lineId ? " is-dragging" : ""}`}
              data-qc-chip=""
              data-id={x.lineId}
              data-testid="qc-chip"
              draggable
              onDragStart={(ev) => {
                setDragId(x.lineId);
                ev.dataTransfer.effectAllowed = "move";
                ev.dataTransfer.setData("text/plain", x.lineId);
              }}
              onDragEnd={() => setDragId(null)}
            >
              <button type="button" className="qc-chip-body" onClick={() => jumpToCard(x.cardId, tabOf(x.cardId), role)} data-testid="qc-chip-open">
                <span className="qc-chip-label">{displayCardLabel(x.cardLabel, lang)}</span>
                {x.kind === "summary" ? (
                  <span className="qc-chip-summary">
                    <RefTextView value={{ text: x.text, refs: x.refs ?? [] }} />
                  </span>
                ) : (
                  <span className="qc-chip-move">
                    <span className="qc-chip-name">{x.text || (x.cmd ? "" : t("qc.emptyLine"))}</span>
                    {x.cmd ? <CommandGlyphs cmd={x.cmd} size={13} /> : null}
                  </span>
                )}
              </button>
              <button type="button" className="qc-unpin" title={t("qc.unpinTip")} aria-label={t("qc.unpinTip")} data-testid="qc-unpin" onClick={() => unpin(x)}>
                ✕
              </button>
            </li>
          ))}
        </ul>
      )}
      <QcSuggestions sheet={sheet} slug={slug} bandEmpty={items.length === 0} />
    </section>
  );
}

/** Pinning from a card: the toast and the usage event of the quick check. */
export function noteCardPin(card: string, move: string, t: (k: string) => string): void {
  showToast(fill(t("sheet.toastQcAdded"), { card, move }));
  trackValue("qc_changed", { source: "pin" });
}

function PinIcon() {
  return (
    <svg className="qc-pin" width="12" height="12" viewBox="0 0 16 16" aria-hidden focusable="false">
      <path d="M10 1l5 5-2 1-3 3 1 4-1 1-4-4-4 4-1-1 4-4-4-4 1-1 4 1 3-3z" fill="currentColor" />
    </svg>
  );
}
