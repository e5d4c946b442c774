// A card's title field: editing rules (Escape restores, an empty title restores or deletes), the
// list of title candidates while typing, and the move suggestions a filter-like title opens.
import { useEffect, useMemo, useRef, useState } from "react";
import { movesForLabel, moveSearchLabel } from "../../framedata/search";
import type { MoveRecord } from "../../framedata/types";
import { displayCardLabel, readsAsMoveFilter } from "../../sheets/labels";
import type { LineMove } from "../../sheets/operations";
import type { Card } from "../../store/sheets";
import type { Lang } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import type { CardOps } from "../grid/cardOps";
import type { CardTab } from "../pageState";

/** Moves ticked at first in a title's suggestion list. */
export const DEFAULT_PICKS = 5;

/** Candidates holding the typed text, or (outside Japanese) whose shown text holds it ignoring case. */
export function matchingCandidates(candidates: readonly string[], typed: string, lang: Lang): string[] {
  const q = typed.trim();
  const seen = new Set<string>();
  const out: string[] = [];
  for (const c of candidates) {
    if (seen.has(c)) continue;
    seen.add(c);
    const hit = q === "" || c.includes(q) || (lang !== "ja" && displayCardLabel(c, lang).toLowerCase().includes(q.toLowerCase()));
    if (hit) out.push(c);
  }
  return out;
}

interface TitleFieldProps {
  card: Card;
  tab: CardTab;
  ops: CardOps;
  candidates: readonly string[];
  shown: string;
  autoFocus: boolean;
  moves: readonly MoveRecord[] | null;
  onAddMoves: (moves: LineMove[]) => void;
  /** A title without a move filter was chosen for a card without lines (plan cards only). */
  onUnfilteredTitle?: () => void;
}

export function TitleField({ card, tab, ops, candidates, shown, autoFocus, moves, onAddMoves, onUnfilteredTitle }: TitleFieldProps) {
  const t = useT();
  const lang = useLang();
  const [editing, setEditing] = useState(false);
  const [text, setText] = useState(shown);
  const [sel, setSel] = useState(-1);
  const [suggest, setSuggest] = useState<{ label: string; list: MoveRecord[]; ticked: Set<string>; at: number } | null>(null);
  const began = useRef(String(card.label ?? ""));
  const input = useRef<HTMLInputElement>(null);
  const composing = useRef(false);
  const cancelled = useRef(false);

  useEffect(() => {
    if (!editing) setText(shown);
  }, [shown, editing]);
  useEffect(() => {
    if (autoFocus) input.current?.focus();
  }, [autoFocus]);

  const list = useMemo(() => (editing ? matchingCandidates(candidates, text, lang) : []), [editing, candidates, text, lang]);
  const counts = useMemo(() => {
    const m = new Map<string, number>();
    if (moves) for (const c of list) if (readsAsMoveFilter(c)) m.set(c, movesForLabel(moves, c).length);
    return m;
  }, [list, moves]);

  /**
   * Stores a title; a card without lines then offers moves: those of the title's filter, or, without
   * a filter, what other players put on cards of that title.
   */
  const take = (label: string) => {
    const stored = candidates.includes(label) ? label : label.trim();
    if (stored !== String(card.label ?? "")) ops.updateCardLabel(card.id, stored, tab);
    if ((card.lines ?? []).length !== 0 || stored === "") return;
    if (!readsAsMoveFilter(stored)) onUnfilteredTitle?.();
    else if (moves) {
      const found = movesForLabel(moves, stored);
      if (found.length) setSuggest({ label: stored, list: found, ticked: new Set(found.slice(0, DEFAULT_PICKS).map((m) => m.id)), at: 0 });
    }
  };

  const finish = () => {
    setEditing(false);
    setSel(-1);
    if (cancelled.current) {
      cancelled.current = false;
      return;
    }
    const typed = text.trim();
    if (typed === "") {
      if (began.current.trim() !== "") {
        setText(displayCardLabel(began.current, lang));
        return;
      }
      if ((card.lines ?? []).length === 0) ops.deleteCard(card.id);
      return;
    }
    // A typed text equal to the shown form of the stored label keeps the stored (Japanese) label.
    if (typed === shown) return;
    const exact = candidates.find((c) => displayCardLabel(c, lang) === typed);
    take(exact ?? typed);
  };

  const addTicked = () => {
    if (!suggest) return;
    const picked = suggest.list.filter((m) => suggest.ticked.has(m.id));
    if (picked.length) onAddMoves(picked.map((m) => ({ moveRef: m.id, text: moveSearchLabel(m, lang), cmd: m.cmd })));
    setSuggest(null);
  };

  return (
    <div className="sp-title-field">
      <input
        ref={input}
        className="sp-card-title"
        data-testid="card-title"
        value={editing ? text : shown}
        placeholder={t("card.namePlaceholder")}
        aria-label={t("card.namePlaceholder")}
        onFocus={() => {
          began.current = String(card.label ?? "");
          setText(shown);
          setEditing(true);
        }}
        onChange={(e) => {
          setText(e.target.value);
          setSel(-1);
        }}
        onBlur={finish}
        onCompositionStart={() => (composing.current = true)}
        onCompositionEnd={() => (composing.current = false)}
        onKeyDown={(e) => {
          if (composing.current || e.nativeEvent.isComposing || e.keyCode === 229) return;
          if (e.key === "Escape") {
            e.preventDefault();
            e.stopPropagation();
            cancelled.current = true;
            setText(displayCardLabel(began.current, lang));
            e.currentTarget.blur();
          } else if ((e.key === "ArrowDown" || e.key === "ArrowUp") && list.length) {
            e.preventDefault();
            const n = list.length;
            setSel((s) => (s < 0 ? (e.key === "ArrowDown" ? 0 : n - 1) : (s + (e.key === "ArrowDown" ? 1 : -1) + n) % n));
          } else if (e.key === "Enter") {
            e.preventDefault();
            if (sel >= 0 && list[sel]) {
              cancelled.current = true;
              take(list[sel]);
            }
            e.currentTarget.blur();
          }
        }}
      />
      {editing && list.length ? (
        <ul className="sp-suggest" role="listbox" data-testid="title-candidates">
          {list.map((c, i) => (
            <li
              key={c}
              role="option"
              aria-selected={i === sel}
              className={i === sel ? "is-on" : undefined}
              data-testid="title-candidate"
              onPointerDown={(e) => {
                e.preventDefault();
                cancelled.current = true;
                take(c);
                input.current?.blur();
              }}
            >
              <span>{displayCardLabel(c, lang)}</span>
              {counts.get(c) ? <span className="sp-count">{counts.get(c)}</span> : null}
            </li>
          ))}
        </ul>
      ) : null}
      {suggest ? <MoveSuggestions state={suggest} onState={setSuggest} onAdd={addTicked} lang={lang} t={t} /> : null}
    </div>
  );
}

function MoveSuggestions({
  state, onState, onAdd, lang, t,
}: {
  state: { label: string; list: MoveRecord[]; ticked: Set<string>; at: number };
  onState: (s: typeof state | null) => void;
  onAdd: () => void;
  lang: Lang;
  t: (k: string) => string;
}) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => box.current?.focus(), []);
  const toggle = (id: string) => {
    const ticked = new Set(state.ticked);
    if (ticked.has(id)) ticked.delete(id);
    else ticked.add(id);
    onState({ ...state, ticked });
  };
  return (
    <div
      ref={box}
      className="sp-recs"
      tabIndex={-1}
      role="listbox"
      aria-multiselectable
      data-testid="card-recs"
      onKeyDown={(e) => {
        const n = state.list.length;
        if (e.key === "ArrowDown" || e.key === "ArrowUp") {
          e.preventDefault();
          onState({ ...state, at: (state.at + (e.key === "ArrowDown" ? 1 : -1) + n) % n });
        } else if (e.key === " ") {
          e.preventDefault();
          toggle(state.list[state.at].id);
        } else if (e.key === "Enter") {
          e.preventDefault();
          onAdd();
        } else if (e.key === "Escape") {
          e.preventDefault();
          e.stopPropagation();
          onState(null);
        }
      }}
    >
      <ul>
        {state.list.map((m, i) => (
          <li key={m.id} role="option" aria-selected={state.ticked.has(m.id)} className={i === state.at ? "is-on" : undefined}>
            <label>
              <input type="checkbox" checked={state.ticked.has(m.id)} onChange={() => toggle(m.id)} tabIndex={-1} />
              <span className="sp-line-name">{moveSearchLabel(m, lang)}</span>
              <span className="sp-line-cmd">{m.cmd}</span>
            </label>
          </li>
        ))}
      </ul>
      <div className="sp-recs-actions">
        <button type="button" data-testid="card-recs-add" onClick={onAdd}>
          {t("card.recAdd")}
        </button>
        <button type="button" data-testid="card-recs-skip" onClick={() => onState(null)}>
          {t("card.recSkip")}
        </button>
      </div>
    </div>
  );
}
