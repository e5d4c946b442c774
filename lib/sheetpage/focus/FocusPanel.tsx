// The My Focus panel: the common items of the game (editable, archivable, reordered by dragging)
// beside the focused lines and summary items of the focus character's sheet.

import { useEffect, useLayoutEffect, useMemo, useRef, useState, useSyncExternalStore, type DragEvent, type MutableRefObject, type ReactNode } from "react";
import { useNavigate } from "react-router";
import { CharacterPicker } from "../../characters/CharacterPicker";
import { useEscape } from "../../frame/escapeStack";
import { showToast } from "../../frame/toast";
import { characterDisplay, localGame } from "../../characters/localCharacters";
import { MoveRefHover } from "../hover/MoveRefHover";
import { DeleteConfirm, RefTextEditor, RefTextView, type RefTextEditorHandle } from "../../moveref/pages/RefTextEditor";
import type { MoveRef } from "../../moveref/refText";
import { displayCardLabel } from "../../sheets/labels";
import { toggleFocus, type Outcome } from "../../sheets/operations";
import { onStoredSheet } from "../../sheets/sheetStore";
import { flushPendingEdit, flushPendingEdits, nowStamp, patchSettings, readSettings, schedulePendingEdit, subscribeStore } from "../../store/localStore";
import { deleteFocusItem, saveFocusItem } from "./focusRecords";
import { listCharacters, type Sheet } from "../../store/sheets";
import { useStoredSheets } from "../../store/hooks";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import { changedOrders, commonFocus, focusTargets, isBlank, legacyFocus, placeByHalf, type FocusItem, type SheetItem } from "./focusRules";
import { FocusCharCommunity, FocusCommonCommunity } from "./FocusCommunity";
import { addCommonItem, deleteBlankItems, focusItems, legacyFoldOpen, setLegacyFoldOpen } from "./focusStore";

const FOCUS_LIMIT = 500;

let itemsCache: { rev: string; items: FocusItem[] } | null = null;
function readItems(): FocusItem[] {
  const items = focusItems();
  const rev = JSON.stringify(items);
  if (itemsCache && itemsCache.rev === rev) return itemsCache.items;
  itemsCache = { rev, items };
  return items;
}
const useFocusItems = () => useSyncExternalStore(subscribeStore, readItems, readItems);


/** Where a dragged row lands: before or after the row under the pointer by its half. */
function halfOf(ev: DragEvent<HTMLElement>): boolean {
  const r = ev.currentTarget.getBoundingClientRect();
  return ev.clientY > r.top + r.height / 2;
}

export function FocusPanel({ onClose, sweep, takeFocus = false }: { onClose: () => void; sweep: boolean; takeFocus?: boolean }) {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const items = useFocusItems();
  const sheets = useStoredSheets();
  const [charId, setCharId] = useState<string | null>(() => String(readSettings().focusCharId ?? "") || null);
  const [picking, setPicking] = useState(false);
  const [focusId, setFocusId] = useState<string | null>(null);
  const [confirmId, setConfirmId] = useState<string | null>(null);
  const [legacyOpen, setLegacyOpen] = useState(legacyFoldOpen);
  const box = useRef<HTMLDivElement>(null);
  // The panel is mounted by the frame, outside any page: its reference chips need a move hover of their own.
  const [boxEl, setBoxEl] = useState<HTMLDivElement | null>(null);
  useEffect(() => setBoxEl(box.current), []);
  const game = localGame().id;
  useEffect(() => {
    if (takeFocus) box.current?.focus({ preventScroll: true });
  }, []); // eslint-disable-line react-hooks/exhaustive-deps -- focus is taken once, when the panel opens

  const close = () => {
    flushPendingEdits();
    deleteBlankItems();
    setCharId(String(readSettings().focusCharId ?? "") || null);
    onClose();
  };
  const closeRef = useRef(close);
  closeRef.current = close;
  useEscape(!picking && !confirmId, () => {
    closeRef.current();
    return true;
  }, 20);

  // A click outside the panel and the dock closes it.
  useEffect(() => {
    const down = (ev: MouseEvent) => {
      const el = ev.target as Element | null;
      if (!el || !el.isConnected || picking || confirmId) return;
      if (box.current?.contains(el) || el.closest("[data-trvl-scan-control]") || el.closest('[role="dialog"]') || el.closest("[data-keep-open]")) return;
      closeRef.current();
    };
    document.addEventListener("mousedown", down);
    return () => document.removeEventListener("mousedown", down);
  }, [picking, confirmId]);

  const { open, archived } = useMemo(() => commonFocus(items, game), [items, game]);
  const legacy = useMemo(() => legacyFocus(items, game, charId), [items, game, charId]);
  const sheet = charId ? sheets.find((s) => s.gameId === game && s.characterId === charId) ?? null : null;
  const targets = useMemo(() => focusTargets(sheet), [sheet]);

  const add = (afterId?: string) => {
    flushPendingEdits();
    const id = addCommonItem(commonFocus(focusItems(), game).open, afterId);
    setFocusId(id);
  };
  const archive = (item: FocusItem, on: boolean) => {
    flushPendingEdit("focus:" + item.id);
    const latest = focusItems().find((i) => i.id === item.id) ?? item;
    const next: FocusItem = { ...latest };
    if (on) next.archivedAt = nowStamp();
    else delete next.archivedAt;
    saveFocusItem(next);
  };

  // Dragging rows of the common column: only the items whose order changes are saved.
  const dragged = useRef<string | null>(null);
  const dropOnItem = (ev: DragEvent<HTMLElement>, target: string) => {
    const moved = dragged.current;
    dragged.current = null;
    if (!moved) return;
    ev.preventDefault();
    const ids = placeByHalf(open.map((i) => i.id), moved, target, halfOf(ev));
    for (const c of changedOrders(open, ids)) {
      const item = open.find((i) => i.id === c.id)!;
      saveFocusItem({ ...item, order: c.order });
    }
  };

  const draggedTarget = useRef<string | null>(null);
  const onSheetOp = (op: (s: Sheet) => Outcome<unknown>) => {
    if (sheet) onStoredSheet(sheet.id, op);
  };
  const dropOnTarget = (ev: DragEvent<HTMLElement>, target: string) => {
    const moved = draggedTarget.current;
    draggedTarget.current = null;
    if (!moved) return;
    ev.preventDefault();
    const ids = placeByHalf(targets.map((x) => x.lineId), moved, target, halfOf(ev));
    onSheetOp((s) => ({ sheet: { ...s, focusOrder: ids }, result: undefined }));
  };
  const toggleCmd = (x: SheetItem) =>
    onSheetOp((s) => ({
      sheet: {
        ...s,
        cards: (s.cards ?? []).map((c) =>
          c.id !== x.cardId ? c : { ...c, lines: (c.lines ?? []).map((l) => (l.id === x.lineId ? { ...l, focusShowCmd: !l.focusShowCmd } : l)) },
        ),
      },
      result: undefined,
    }));
  const removeTarget = (x: SheetItem) => {
    onSheetOp((s) => toggleFocus(s, x.cardId, x.lineId, false));
    showToast(fill(t("sheet.toastFocusRemoved"), { card: displayCardLabel(x.cardLabel, lang), move: x.text || x.cmd || "" }));
  };
  const openTarget = (x: SheetItem) => {
    close();
    navigate(`/sheet?${new URLSearchParams({ id: sheet!.id, tab: "your", cardId: x.cardId }).toString()}`);
  };

  const charName = charId ? characterDisplay(charId, lang) : "";

  return (
    <div ref={box} tabIndex={-1} className={`mf-panel${sweep ? " mf-sweep" : ""}`} role="region" aria-label={t("focus.title")} data-testid="focus-panel">
      <MoveRefHover root={boxEl} />
      <div className="mf-panel-head">
        <strong className="mf-panel-title">{t("focus.title")}</strong>
        <button type="button" className="mf-btn mf-close" data-testid="focus-close" title={t("focus.closeTip")} onClick={close}>
          {t("focus.close")}
        </button>
      </div>
      <div className="mf-cols">
        <section className="mf-col" data-testid="focus-common">
          <h3 className="mf-col-head">
            {t("focus.common")}
            <FocusCommonCommunity gameId={game} />
          </h3>
          {open.length === 0 ? <p className="mf-empty">{t("focus.emptyCommon")}</p> : null}
          <ul className="mf-items">
            {open.map((item) => (
              <SortableRow key={item.id} id={item.id} className="mf-item" testId="focus-item" gripTestId="focus-item-grip" dragged={dragged} onDropOn={dropOnItem}>
                <div className="mf-item-body">
                  {item.srcId ? (
                    <div className="mf-adopted" title={t("focus.adoptedLocked")}>
                      <span className="mf-mark">{t("focus.adoptedMark")}</span>
                      <RefTextView value={{ text: String(item.text ?? ""), refs: (item.refs ?? []) as MoveRef[] }} />
                    </div>
                  ) : (
                    <CommonItemEditor item={item} autoFocus={focusId === item.id} onNext={() => add(item.id)} />
                  )}
                </div>
                <button type="button" className="mf-mini" data-testid="focus-archive" onClick={() => archive(item, true)}>
                  {t("focus.archive")}
                </button>
              </SortableRow>
            ))}
          </ul>
          <button type="button" className="mf-btn mf-add" data-testid="focus-add" onClick={() => add()}>
            ＋ {t("focus.add")}
          </button>
          {archived.length ? (
            <details className="mf-fold" data-testid="focus-archived">
              <summary>
                {t("focus.archiveHead")} ({archived.length})
              </summary>
              <ul className="mf-items">
                {archived.map((item) => (
                  <li key={item.id} className="mf-item mf-item-archived" data-testid="focus-archived-item" data-id={item.id}>
                    <div className="mf-item-body">
                      <RefTextView value={{ text: String(item.text ?? ""), refs: (item.refs ?? []) as MoveRef[] }} />
                    </div>
                    <button type="button" className="mf-mini" data-testid="focus-unarchive" onClick={() => archive(item, false)}>
                      {t("focus.unarchive")}
                    </button>
                    <button type="button" className="mf-mini mf-danger" data-testid="focus-delete" onClick={() => setConfirmId(item.id)}>
                      {t("focus.delete")}
                    </button>
                  </li>
                ))}
              </ul>
            </details>
          ) : null}
        </section>
        <section className="mf-col" data-testid="focus-char">
          <h3 className="mf-col-head">
            {t("focus.charLabel")}
            {charName ? <span className="mf-charname">{charName}</span> : null}
            <button type="button" className="mf-mini" data-testid="focus-pick-char" onClick={() => setPicking(true)}>
              {t(charId ? "focus.changeChar" : "focus.pickChar")}
            </button>
            {charId ? <FocusCharCommunity sheet={sheet} charId={charId} gameId={game} /> : null}
          </h3>
          {!charId ? <p className="mf-empty">{t("focus.emptyNoChar")}</p> : targets.length === 0 ? <p className="mf-empty">{t("focus.emptyCharTargets")}</p> : null}
          <ul className="mf-items">
            {targets.map((x) => (
              <SortableRow key={x.lineId} id={x.lineId} className="mf-item mf-target" testId="focus-target" dragged={draggedTarget} onDropOn={dropOnTarget}>
                <button type="button" className="mf-target-body" data-testid="focus-target-open" onClick={() => openTarget(x)}>
                  <span className="mf-target-label">{displayCardLabel(x.cardLabel, lang)}</span>
                  {x.kind === "summary" ? (
                    <RefTextView value={{ text: x.text, refs: x.refs ?? [] }} />
                  ) : (
                    <span className="mf-target-text">
                      {x.text || t("qc.emptyLine")}
                      {x.showCmd && x.cmd ? <span className="mf-cmd">{x.cmd}</span> : null}
                    </span>
                  )}
                </button>
                {x.kind === "line" && x.cmd ? (
                  <button type="button" className="mf-mini" aria-pressed={!!x.showCmd} data-testid="focus-target-cmd" onClick={() => toggleCmd(x)}>
                    {t("focus.showCmd")}
                  </button>
                ) : null}
                <button type="button" className="mf-mini" title={t("tip.focusRemove")} aria-label={t("tip.focusRemove")} data-testid="focus-target-remove" onClick={() => removeTarget(x)}>
                  ✕
                </button>
              </SortableRow>
            ))}
          </ul>
          {legacy.length ? (
            <details
              className="mf-fold"
              open={legacyOpen}
              data-testid="focus-legacy"
              onToggle={(ev) => {
                const o = (ev.currentTarget as HTMLDetailsElement).open;
                setLegacyOpen(o);
                setLegacyFoldOpen(o);
              }}
            >
              <summary>
                {t("focus.legacyHead")} ({legacy.length})
              </summary>
              <ul className="mf-items">
                {legacy.map((item) => (
                  <li key={item.id} className="mf-item mf-item-archived">
                    <RefTextView value={{ text: String(item.text ?? ""), refs: (item.refs ?? []) as MoveRef[] }} />
                  </li>
                ))}
              </ul>
            </details>
          ) : null}
        </section>
      </div>
      {picking ? (
        <CharacterPicker
          role="your"
          characters={listCharacters().filter((c) => c.gameId === game)}
          sheets={sheets}
          onClose={() => setPicking(false)}
          onPick={(pick) => {
            setPicking(false);
            if (pick.kind !== "char") return;
            patchSettings({ focusCharId: pick.charId });
            setCharId(pick.charId);
          }}
        />
      ) : null}
      {confirmId ? (
        <DeleteConfirm
          title={t("focus.deleteTitle")}
          onCancel={() => setConfirmId(null)}
          onConfirm={() => {
            deleteFocusItem(confirmId);
            setConfirmId(null);
            showToast(t("toast.focusDeleted"));
          }}
        />
      ) : null}
    </div>
  );
}

/** A row reordered by dragging its grip; a drop on the row goes to `onDropOn` with the row's id. */
function SortableRow(props: {
  id: string;
  className: string;
  testId: string;
  gripTestId?: string;
  dragged: MutableRefObject<string | null>;
  onDropOn: (ev: DragEvent<HTMLElement>, id: string) => void;
  children: ReactNode;
}) {
  const t = useT();
  const { id, dragged } = props;
  return (
    <li className={props.className} data-testid={props.testId} data-id={id} onDragOver={(ev) => dragged.current && ev.preventDefault()} onDrop={(ev) => props.onDropOn(ev, id)}>
      <span
        className="mf-grip"
        draggable
        title={t("tip.dragReorder")}
        data-testid={props.gripTestId}
        onDragStart={(ev) => {
          dragged.current = id;
          ev.dataTransfer.effectAllowed = "move";
          ev.dataTransfer.setData("text/plain", id);
        }}
      >
        ⋮⋮
      </span>
      {props.children}
    </li>
  );
}

/** One editable common item: typing is saved debounced with the references still in the text. */
function CommonItemEditor({ item, autoFocus, onNext }: { item: FocusItem; autoFocus: boolean; onNext: () => void }) {
  const t = useT();
  const [value, setValue] = useState({ text: String(item.text ?? ""), refs: (item.refs ?? []) as MoveRef[] });
  const editor = useRef<RefTextEditorHandle>(null);
  const latest = useRef(item);
  latest.current = item;
  // Layout effect: an item just added takes the caret before the next key event.
  useLayoutEffect(() => {
    if (autoFocus) editor.current?.focus();
  }, [autoFocus]);
  const key = "focus:" + item.id;
  return (
    <RefTextEditor
      ref={editor}
      value={value}
      rows={1}
      limit={FOCUS_LIMIT}
      placeholder={t("focus.placeholderCommon")}
      nextKind="focus"
      testId="focus-text"
      onChange={(next) => {
        setValue(next);
        schedulePendingEdit(key, () => {
          const cur = focusItems().find((i) => i.id === latest.current.id);
          if (!cur) return;
          const saved: FocusItem = { ...cur, text: next.text };
          if (next.refs.length) saved.refs = next.refs;
          else delete saved.refs;
          saveFocusItem(saved);
        });
      }}
      onNext={() => {
        if (isBlank(value)) return;
        flushPendingEdit(key);
        onNext();
      }}
    />
  );
}
