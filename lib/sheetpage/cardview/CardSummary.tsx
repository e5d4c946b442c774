// A plan card's summary items ("what to keep in mind"): own items through the shared reference
// editor, read-only community copies below them.
import { useEffect, useLayoutEffect, useRef, useState, type DragEvent } from "react";
import { RefTextEditor, FoldedText, type RefTextEditorHandle } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { deleteBlockedTip, summaryItemsOf } from "../../sheets/operations";
import { flushPendingEdit, schedulePendingEdit } from "../../store/localStore";
import type { Card, SummaryItem } from "../../store/sheets";
import { useT } from "../../texts/useTexts";
import { Icon } from "../../frame/icons";
import type { CardOps } from "../grid/cardOps";
import { rowDropTarget } from "../matchup/noteRules";
import { PinFocusToggles } from "./PinFocusToggles";

export const SUMMARY_LIMIT = 1000;
const BLANK_DELETE_MS = 150;
/** A summary item dragged by its grip; only its own card's list takes it. */
const ITEM_TYPE = "trvl/summary-item";
let draggedItem: { cardId: string; itemId: string } | null = null;

export function CardSummary({ card, ops }: { card: Card; ops: CardOps }) {
  const t = useT();
  const items = summaryItemsOf(card);
  const own = items.filter((it) => typeof it.srcId !== "string");
  const copies = items.filter((it) => typeof it.srcId === "string");
  const [focusId, setFocusId] = useState<string | null>(null);
  // While an item is dragged over the list: the item it would go before ("" = the end).
  const [dropBefore, setDropBefore] = useState<string | null>(null);
  const list = useRef<HTMLDivElement>(null);
  const add = (afterId?: string) => {
    const id = ops.addSummaryItem(card.id, afterId);
    if (id) setFocusId(id);
  };
  const mine = (e: DragEvent) => e.dataTransfer.types.includes(ITEM_TYPE) && draggedItem?.cardId === card.id;
  const targetAt = (y: number) => {
    const rows = [...(list.current?.querySelectorAll<HTMLElement>("[data-item-id]") ?? [])].map((el) => {
      const r = el.getBoundingClientRect();
      return { id: el.dataset.itemId!, top: r.top, bottom: r.bottom };
    });
    return rowDropTarget(rows, y, draggedItem?.itemId);
  };
  return (
    <div
      className="sp-summary"
      data-testid="card-summary"
      ref={list}
      onDragOver={(e) => {
        if (!mine(e)) return;
        e.preventDefault();
        e.stopPropagation();
        e.dataTransfer.dropEffect = "move";
        setDropBefore(targetAt(e.clientY));
      }}
      onDragLeave={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setDropBefore(null);
      }}
      onDrop={(e) => {
        if (!mine(e) || !draggedItem) return;
        e.preventDefault();
        e.stopPropagation();
        const target = targetAt(e.clientY);
        setDropBefore(null);
        ops.moveSummaryItem(card.id, draggedItem.itemId, target || null, false);
      }}
    >
      <h3 className="sp-subhead">{t("card.summaryHeading")}</h3>
      {own.map((it) => (
        <SummaryRow
          key={it.id}
          card={card}
          item={it}
          ops={ops}
          focus={focusId === it.id}
          dropMark={dropBefore === it.id}
          onFocused={() => setFocusId(null)}
          onNext={() => add(it.id)}
        />
      ))}
      {dropBefore === "" ? <div className="sp-drop-mark" aria-hidden="true" /> : null}
      {copies.map((it) => (
        <div key={it.id} className="sp-summary-item is-copy" data-testid="card-summary-copy">
          <span className="sp-community-mark"><Icon name="user" size={12} /></span>
          <FoldedText value={{ text: String(it.text ?? ""), refs: (it.refs as MoveRef[] | undefined) ?? [] }} />
        </div>
      ))}
      <button type="button" className="sp-add-line" data-testid="card-add-summary" onClick={() => add(own.at(-1)?.id)}>
        ＋ {t("card.addSummary")}
      </button>
    </div>
  );
}

function SummaryRow({ card, item, ops, focus, dropMark, onFocused, onNext }: { card: Card; item: SummaryItem; ops: CardOps; focus: boolean; dropMark: boolean; onFocused: () => void; onNext: () => void }) {
  const t = useT();
  const [value, setValue] = useState({ text: String(item.text ?? ""), refs: (item.refs as MoveRef[] | undefined) ?? [] });
  const editor = useRef<RefTextEditorHandle>(null);
  const wrap = useRef<HTMLDivElement>(null);
  const field = `summary:${item.id}`;
  const inside = useRef(false);
  useEffect(() => {
    if (!inside.current) setValue({ text: String(item.text ?? ""), refs: (item.refs as MoveRef[] | undefined) ?? [] });
  }, [item.text, item.refs]);
  // An item just added takes the caret as it mounts, before the next key event: the editor opens
  // for typing in a render of its own, which an update from a layout effect runs at once.
  useLayoutEffect(() => {
    if (focus) {
      editor.current?.focus();
      onFocused();
    }
  }, [focus, onFocused]);
  const blocked = deleteBlockedTip(item);
  return (
    <div
      ref={wrap}
      className={`sp-summary-item${dropMark ? " is-drop-before" : ""}`}
      data-testid="card-summary-item"
      data-item-id={item.id}
      onFocus={() => (inside.current = true)}
      onBlur={(e) => {
        if (wrap.current?.contains(e.relatedTarget as Node | null)) return;
        inside.current = false;
        flushPendingEdit(field);
        if (value.text.trim() === "" && !item.pinned && !item.focused) {
          setTimeout(() => {
            if (!inside.current) ops.deleteSummaryItem(card.id, item.id);
          }, BLANK_DELETE_MS);
        }
      }}
    >
      <span
        className="sp-grip"
        draggable
        data-testid="summary-grip"
        title={t("tip.dragReorder")}
        aria-hidden="true"
        onDragStart={(e) => {
          e.stopPropagation();
          draggedItem = { cardId: card.id, itemId: item.id };
          e.dataTransfer.setData(ITEM_TYPE, item.id);
          e.dataTransfer.effectAllowed = "move";
        }}
        onDragEnd={() => (draggedItem = null)}
      >
        ⋮⋮
      </span>
      <RefTextEditor
        ref={editor}
        value={value}
        rows={1}
        limit={1000}
        nextKind="summary"
        onNext={() => {
          flushPendingEdit(field);
          onNext();
        }}
        placeholder={t("card.addSummary")}
        testId="summary"
        onChange={(next) => {
          setValue(next);
          schedulePendingEdit(field, () => ops.updateSummaryItem(card.id, item.id, next.text, next.refs));
        }}
      />
      <span className="sp-line-tools">
        <PinFocusToggles pinned={!!item.pinned} focused={!!item.focused} onPin={() => ops.toggleSummaryPin(card.id, item.id)} onFocus={() => ops.toggleSummaryFocus(card.id, item.id)} />
        <button type="button" className="sp-toggle" disabled={!!blocked} title={t(blocked ?? "tip.delete")} aria-label={t(blocked ?? "tip.delete")} onClick={() => ops.deleteSummaryItem(card.id, item.id)}>
          ✕
        </button>
      </span>
    </div>
  );
}
