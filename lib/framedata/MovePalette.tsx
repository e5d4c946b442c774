// The move search side panel of a sheet: a query, the chips, and the character's moves to pick
// (add to a card), insert (into the text being written) or drag.
import { useEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode, type RefObject } from "react";
import { useModal } from "../frame/useModal";
import { lookupText, fillCounts } from "../texts/texts";
import { useLang } from "../texts/useTexts";
import { DataCredit } from "./AllMoveSearch";
import { MoveFilterBar, useSf6Controls } from "./MoveFilterBar";
import { MoveRow, movePayload, type MovePayload } from "./MoveRow";
import { emptyFilter, filterMoves, sortMoves, type MoveFilter } from "./search";
import type { MoveRecord } from "./types";
import { useMoveSteps } from "./useMoves";
import { FIND_MOVE_EVENT } from "../bridge/windowEvents";

export const FOCUS_DELAY_MS = 60;

export interface MovePaletteProps {
  moves: readonly MoveRecord[];
  charName: string;
  charKey: string;
  accent?: string;
  open: boolean;
  onClose: () => void;
  onPick?: (move: MovePayload) => void;
  onInsert?: (move: MovePayload) => void;
  closeOnOutside?: boolean;
  request?: { nonce: number; name: string } | null;
}

/** Chip rows of the bar, top to bottom, each with its buttons. */
function chipRows(root: HTMLElement | null): HTMLButtonElement[][] {
  if (!root) return [];
  return [...root.querySelectorAll<HTMLElement>("[data-chiprow]")]
    .map((row) => [...row.querySelectorAll<HTMLButtonElement>("button")])
    .filter((r) => r.length > 0);
}

function nearest(row: HTMLButtonElement[], x: number): HTMLButtonElement {
  let best = row[0];
  let dist = Infinity;
  for (const b of row) {
    const r = b.getBoundingClientRect();
    const d = Math.abs(r.left + r.width / 2 - x);
    if (d < dist) {
      dist = d;
      best = b;
    }
  }
  return best;
}

export function MovePalette({
  moves, charName, charKey, accent, open, onClose, onPick, onInsert, closeOnOutside = true, request,
}: MovePaletteProps) {
  const lang = useLang();
  const controls = useSf6Controls();
  const steps = useMoveSteps();
  const [filter, setFilter] = useState<MoveFilter>(emptyFilter);
  const [sel, setSel] = useState(0);
  const panel = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const list = useRef<HTMLUListElement>(null);
  const bar = useRef<HTMLDivElement>(null);

  const results = useMemo(
    () => sortMoves(filterMoves(moves, { ...filter, steps }, { charId: charKey, lang }), filter.sortKey, filter.sortDir),
    [moves, filter, steps, charKey, lang],
  );
  useEffect(() => setSel(0), [results]);

  const focusField = () => {
    input.current?.focus();
    input.current?.select();
  };
  useEffect(() => {
    if (!open) return;
    const t = setTimeout(focusField, FOCUS_DELAY_MS);
    return () => clearTimeout(t);
  }, [open]);
  useEffect(() => {
    setFilter(emptyFilter());
    setSel(0);
    if (list.current) list.current.scrollTop = 0;
  }, [charKey]);
  useEffect(() => {
    if (request) setFilter({ ...emptyFilter(), q: request.name });
  // eslint-disable-next-line react-hooks/exhaustive-deps -- a request is applied once, keyed by its nonce
  }, [request?.nonce]);
  useEffect(() => {
    const on = (e: Event) => {
      const d = (e as CustomEvent<{ name?: string; cmd?: string }>).detail ?? {};
      setFilter({ ...emptyFilter(), q: d.name || d.cmd || "" });
    };
    window.addEventListener(FIND_MOVE_EVENT, on);
    return () => window.removeEventListener(FIND_MOVE_EVENT, on);
  }, []);
  useEffect(() => {
    if (!open || !closeOnOutside) return;
    const down = (e: MouseEvent) => {
      const t = e.target as Element | null;
      if (!t || panel.current?.contains(t)) return;
      if (t.closest?.("[data-palette-tab], [data-keep-palette]")) return;
      onClose();
    };
    document.addEventListener("mousedown", down);
    return () => document.removeEventListener("mousedown", down);
  }, [open, closeOnOutside, onClose]);
  useEffect(() => {
    list.current?.querySelector(`#fd-palette-row-${sel}`)?.scrollIntoView?.({ block: "nearest" });
  }, [sel]);

  if (!open) return null;

  const choose = (m: MoveRecord) => {
    const p = movePayload(m, lang);
    if (onInsert) onInsert(p);
    else onPick?.(p);
  };

  const onKey = (e: KeyboardEvent) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229) return;
    const mod = e.ctrlKey || e.metaKey;
    const rows = chipRows(bar.current);
    const active = document.activeElement as HTMLElement | null;
    const rowIndex = rows.findIndex((r) => r.includes(active as HTMLButtonElement));
    if (mod && e.shiftKey && e.key.toLowerCase() === "f") {
      e.preventDefault();
      setFilter(emptyFilter());
      focusField();
      return;
    }
    if (mod && e.key.toLowerCase() === "f") {
      e.preventDefault();
      focusField();
      return;
    }
    // Escape closes the panel through the escape stack (from anywhere); in a chip row it goes back to the field first.
    if (e.key === "Escape" && rowIndex >= 0) {
      e.preventDefault();
      e.stopPropagation();
      focusField();
      return;
    }
    if (rowIndex >= 0) {
      const row = rows[rowIndex];
      const i = row.indexOf(active as HTMLButtonElement);
      const x = active ? active.getBoundingClientRect().left + active.getBoundingClientRect().width / 2 : 0;
      if (e.key === "ArrowLeft" || e.key === "ArrowRight") {
        e.preventDefault();
        row[(i + (e.key === "ArrowLeft" ? row.length - 1 : 1)) % row.length].focus();
      } else if (e.key === "ArrowUp") {
        e.preventDefault();
        if (rowIndex > 0) nearest(rows[rowIndex - 1], x).focus();
      } else if (e.key === "ArrowDown") {
        e.preventDefault();
        if (rowIndex < rows.length - 1) nearest(rows[rowIndex + 1], x).focus();
        else {
          setSel(0);
          focusField();
        }
      }
      return;
    }
    if (e.key === "ArrowDown") {
      e.preventDefault();
      setSel((s) => (results.length === 0 ? 0 : (s + 1) % results.length));
    } else if (e.key === "ArrowUp") {
      e.preventDefault();
      if (sel === 0 && rows.length) rows[rows.length - 1][0].focus();
      else setSel((s) => Math.max(0, s - 1));
    } else if (e.key === "Enter" && results[sel]) {
      e.preventDefault();
      choose(results[sel]);
    }
  };

  return (
    <PaletteFrame panel={panel} label={lookupText("palette.title", lang)} accent={accent} onKeyDown={onKey} onClose={onClose}>
      <div className="fd-palette-head">
        <span className="fd-palette-title">{lookupText("palette.title", lang)} · {charName}</span>
        <span className="fd-count" data-testid="palette-count">{fillCounts(lookupText("palette.resultCount", lang), { n: results.length }, lang)}</span>
        <button type="button" className="fd-iconbtn" onClick={onClose}>{lookupText("framedata.close", lang)}</button>
      </div>
      <input
        ref={input}
        className="fd-search"
        value={filter.q}
        placeholder={lookupText("palette.searchPlaceholder", lang)}
        onChange={(e) => setFilter({ ...filter, q: e.target.value })}
        aria-controls="fd-palette-list"
        aria-activedescendant={results[sel] ? `fd-palette-row-${sel}` : undefined}
        data-testid="palette-query"
      />
      <div ref={bar}>
        <MoveFilterBar filter={filter} onChange={setFilter} onPadText={(t) => setFilter({ ...filter, q: filter.q + t })} />
      </div>
      {moves.length === 0 ? <p className="fd-empty" data-testid="palette-no-data">{lookupText("framedata.noData", lang)}</p> : null}
      <ul
        ref={list}
        id="fd-palette-list"
        className="fd-rows fd-scroll"
        role="listbox"
        tabIndex={0}
        aria-label={lookupText("palette.title", lang) + " · " + charName}
        aria-activedescendant={results[sel] ? `fd-palette-row-${sel}` : undefined}
        hidden={moves.length === 0}
      >
        {results.map((m, i) => (
          <MoveRow
            key={`${m.id}#${m.num ?? ""}`}
            id={`fd-palette-row-${i}`}
            move={m}
            lang={lang}
            charId={charKey}
            step={steps[m.id]}
            controls={controls}
            selected={i === sel}
            onActivate={() => {
              setSel(i);
              choose(m);
            }}
          />
        ))}
      </ul>
      <p className="fd-hint">{lookupText(onInsert ? "palette.hintInsert" : "palette.hintDrag", lang)} · {lookupText("palette.kbHint", lang)}</p>
      <DataCredit />
    </PaletteFrame>
  );
}

/**
 * The open panel: it holds Tab inside, Escape closes it wherever focus is, and focus goes back to
 * what opened it; the page behind keeps scrolling (moves are dragged onto its cards).
 */
function PaletteFrame({ panel, label, accent, onKeyDown, onClose, children }: {
  panel: RefObject<HTMLDivElement | null>;
  label: string;
  accent?: string;
  onKeyDown: (e: KeyboardEvent) => void;
  onClose: () => void;
  children: ReactNode;
}) {
  const frame = useModal({ onEscape: () => (onClose(), true), scrollLock: false });
  return (
    <div
      ref={(el) => {
        frame.current = el;
        panel.current = el;
      }}
      className="fd-palette"
      role="dialog"
      aria-label={label}
      style={accent ? { borderColor: accent } : undefined}
      onKeyDown={onKeyDown}
      data-testid="move-palette"
    >
      {children}
    </div>
  );
}
