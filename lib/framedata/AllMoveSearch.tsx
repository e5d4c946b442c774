// The all-move search dialog: one filter over every character's list, grouped by character.
import { useEffect, useMemo, useRef, useState } from "react";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { lookupText, fillCounts } from "../texts/texts";
import { useLang } from "../texts/useTexts";
import { MoveFilterBar, useSf6Controls } from "./MoveFilterBar";
import { MoveRow } from "./MoveRow";
import { emptyFilter, filterMoves, hasActiveFilter, rankMoves, sortMoves, type MoveFilter } from "./search";
import { useAllMoves, useMoveSteps, type AllMoves } from "./useMoves";
import type { MoveRecord } from "./types";

export const MANY_RESULTS = 300;

export interface MoveGroup {
  charId: string;
  name: string;
  moves: MoveRecord[];
}

/** Per character, the moves that pass the filter; ranked by the query unless a sort is chosen. */
export function groupAllMoves(all: AllMoves, filter: MoveFilter, lang: "ja" | "en" | "ko"): MoveGroup[] {
  const groups: MoveGroup[] = [];
  for (const { char, moves } of all) {
    let hits = filterMoves(moves, filter, { charId: char.id, lang });
    hits = filter.sortKey ? sortMoves(hits, filter.sortKey, filter.sortDir) : rankMoves(hits, filter.q, lang);
    if (hits.length) groups.push({ charId: char.id, name: characterLabel(char, lang), moves: hits });
  }
  return groups;
}

export function characterLabel(char: { displayName: string; nameJa?: string }, lang: string): string {
  return lang === "ja" && typeof char.nameJa === "string" && char.nameJa ? char.nameJa : char.displayName;
}

export function AllMoveSearch({ open, initialQuery = "", onClose }: { open: boolean; initialQuery?: string; onClose: () => void }) {
  const all = useAllMoves(open);
  // The filter's chips stay as they were between openings; the query and the chosen character
  // start again from the page's query each time.
  const [filter, setFilter] = useState<MoveFilter>(() => ({ ...emptyFilter(), q: initialQuery }));
  const [only, setOnly] = useState<string | null>(null);
  useEffect(() => {
    if (open) {
      setFilter((f) => ({ ...f, q: initialQuery }));
      setOnly(null);
    }
  }, [open, initialQuery]);
  if (!open) return null;
  return <AllMoveDialog all={all} filter={filter} setFilter={setFilter} only={only} setOnly={setOnly} onClose={onClose} />;
}

function AllMoveDialog({
  all,
  filter,
  setFilter,
  only,
  setOnly,
  onClose,
}: {
  all: AllMoves | null;
  filter: MoveFilter;
  setFilter: (f: MoveFilter) => void;
  only: string | null;
  setOnly: (c: string | null) => void;
  onClose: () => void;
}) {
  const lang = useLang();
  const controls = useSf6Controls();
  const steps = useMoveSteps();
  const input = useRef<HTMLInputElement>(null);
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 10,
  });
  useEffect(() => input.current?.focus(), []);

  const active = filter.q.trim() !== "" || hasActiveFilter(filter);
  const groups = useMemo(
    () => (all && active ? groupAllMoves(all, { ...filter, steps }, lang) : []),
    [all, active, filter, steps, lang],
  );
  const total = groups.reduce((n, g) => n + g.moves.length, 0);
  const shown = only ? groups.filter((g) => g.charId === only) : groups;
  const countsOnly = !only && total > MANY_RESULTS;

  return (
    <ModalOverlay onBackdrop={onClose} data-testid="all-move-overlay" style={{ zIndex: 10000 }}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={lookupText("home.searchMove", lang)} style={{ padding: 0 }}>
        <div className="fd-dialog" data-testid="all-move-search">
          <div className="fd-palette-head">
            <span className="fd-palette-title">{lookupText("home.searchMove", lang)}</span>
            <span className="fd-count" data-testid="all-move-count">{active ? fillCounts(lookupText("search.resultCount", lang), { n: total }, lang) : ""}</span>
            <button type="button" className="fd-iconbtn" onClick={onClose} data-testid="all-move-close">{lookupText("framedata.close", lang)}</button>
          </div>
          <input
            ref={input}
            className="fd-search"
            value={filter.q}
            placeholder={lookupText("palette.searchPlaceholder", lang)}
            onChange={(e) => setFilter({ ...filter, q: e.target.value })}
            data-testid="all-move-query"
          />
          <MoveFilterBar filter={filter} onChange={setFilter} onPadText={(t) => setFilter({ ...filter, q: filter.q + t })} />
          <div className="fd-scroll">
            {!active ? <p className="fd-empty">{lookupText("allmove.prompt", lang)}</p> : null}
            {active && all && total === 0 ? <p className="fd-empty">{lookupText("allmove.none", lang)}</p> : null}
            {only ? (
              <button type="button" className="fd-iconbtn" onClick={() => setOnly(null)} data-testid="all-move-all">
                {lookupText("allmove.showAll", lang)}
              </button>
            ) : null}
            {countsOnly ? <p className="fd-notice" data-testid="all-move-many">{lookupText("allmove.tooMany", lang)}</p> : null}
            <div className={countsOnly ? "fd-countlist" : undefined}>
            {shown.map((g) => (
              <section key={g.charId} data-testid="all-move-group" data-char={g.charId}>
                <button type="button" className="fd-charhead" onClick={() => setOnly(only === g.charId ? null : g.charId)}>
                  <span className="fd-charname">{g.name}</span>
                  <span className="fd-charcount">{fillCounts(lookupText("search.resultCount", lang), { n: g.moves.length }, lang)}</span>
                </button>
                {countsOnly ? null : (
                  <ul className="fd-rows" role="listbox">
                    {g.moves.map((m) => (
                      <MoveRow key={`${m.id}#${m.num ?? ""}`} move={m} lang={lang} charId={g.charId} step={steps[m.id]} controls={controls} />
                    ))}
                  </ul>
                )}
              </section>
            ))}
            </div>
          </div>
          <DataCredit />
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

/** The data's credit wherever the move lists are shown (each build names its own source). */
export function DataCredit() {
  const lang = useLang();
  return <p className="fd-credit" data-testid="data-credit">{lookupText("framedata.creditLine", lang)}</p>;
}
