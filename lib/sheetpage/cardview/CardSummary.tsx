// A plan card's summary items ("what to keep in mind"): own items through the shared reference
// editor, read-only community copies below them.
import { useEffect, useRef, useState } from "react";
import { RefTextEditor, FoldedText, type RefTextEditorHandle } from "../../moveref/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { deleteBlockedTip, summaryItemsOf } from "../../sheets/operations";
import { flushPendingEdit, schedulePendingEdit } from "../../store/localStore";
import type { Card, SummaryItem } from "../../store/sheets";
import type { MoveRef as StoredRef } from "../../store/records";
import { useT } from "../../texts/useTexts";
import { Icon } from "../icons";
import type { CardOps } from "../grid/cardOps";

export const SUMMARY_LIMIT = 1000;
const BLANK_DELETE_MS = 150;

export function CardSummary({ card, ops }: { card: Card; ops: CardOps }) {
  const t = useT();
  const items = summaryItemsOf(card);
  const own = items.filter((it) => typeof it.srcId !== "string");
  const copies = items.filter((it) => typeof it.srcId === "string");
  const [focusId, setFocusId] = useState<string | null>(null);
  const add = (afterId?: string) => {
    const id = ops.addSummaryItem(card.id, afterId);
    if (id) setFocusId(id);
  };
  return (
    <div className="sp-summary" data-testid="card-summary">
      <h4 className="sp-subhead">{t("card.summaryHeading")}</h4>
      {own.map((it) => (
        <SummaryRow key={it.id} card={card} item={it} ops={ops} focus={focusId === it.id} onFocused={() => setFocusId(null)} onNext={() => add(it.id)} />
      ))}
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

function SummaryRow({ card, item, ops, focus, onFocused, onNext }: { card: Card; item: SummaryItem; ops: CardOps; focus: boolean; onFocused: () => void; onNext: () => void }) {
  const t = useT();
  const [value, setValue] = useState({ text: String(item.text ?? ""), refs: (item.refs as MoveRef[] | undefined) ?? [] });
  const editor = useRef<RefTextEditorHandle>(null);
  const wrap = useRef<HTMLDivElement>(null);
  const field = `summary:${item.id}`;
  const inside = useRef(false);
  useEffect(() => {
    if (!inside.current) setValue({ text: String(item.text ?? ""), refs: (item.refs as MoveRef[] | undefined) ?? [] });
  }, [item.text, item.refs]);
  useEffect(() => {
    if (focus) {
      editor.current?.focus();
      onFocused();
    }
  }, [focus, onFocused]);
  const blocked = deleteBlockedTip(item);
  return (
    <div
      ref={wrap}
      className="sp-summary-item"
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
          schedulePendingEdit(field, () => ops.updateSummaryItem(card.id, item.id, next.text, next.refs as unknown as StoredRef[]));
        }}
      />
      <span className="sp-line-tools">
        <button type="button" className={`sp-toggle${item.pinned ? " is-on" : ""}`} aria-pressed={!!item.pinned} title={t(item.pinned ? "tip.qcRemove" : "tip.qcAdd")} aria-label={t(item.pinned ? "tip.qcRemove" : "tip.qcAdd")} onClick={() => ops.toggleSummaryPin(card.id, item.id)}>
          <Icon name="pin" size={13} />
        </button>
        <button type="button" className={`sp-toggle${item.focused ? " is-on" : ""}`} aria-pressed={!!item.focused} title={t(item.focused ? "tip.focusRemove" : "tip.focusAdd")} aria-label={t(item.focused ? "tip.focusRemove" : "tip.focusAdd")} onClick={() => ops.toggleSummaryFocus(card.id, item.id)}>
          <Icon name="focus" size={13} />
        </button>
        <button type="button" className="sp-toggle" disabled={!!blocked} title={t(blocked ?? "tip.delete")} aria-label={t(blocked ?? "tip.delete")} onClick={() => ops.deleteSummaryItem(card.id, item.id)}>
          ✕
        </button>
      </span>
    </div>
  );
}
