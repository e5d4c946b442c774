// The search page: characters, moves over every character, opponents from the match log, public pages.
import { useEffect, useMemo, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate, useSearchParams } from "react-router";
import { AllMoveSearch, characterLabel, DataCredit, groupAllMoves } from "../../lib/framedata/AllMoveSearch";
import { MoveRow } from "../../lib/framedata/MoveRow";
import { useSf6Controls } from "../../lib/framedata/MoveFilterBar";
import { emptyFilter, foldKana } from "../../lib/framedata/search";
import { useAllMoves, useMoveSteps, useRoster } from "../../lib/framedata/useMoves";
import type { RosterEntry } from "../../lib/framedata/types";
import { isTekken8 } from "../../lib/game/gameBuild";
import { opponentDisplayName, opponents } from "../../lib/store/opponents";
import { fill, lookupText, fillCounts } from "../../lib/texts/texts";
import { useLang } from "../../lib/texts/useTexts";
import { openRosterCharacter } from "../../lib/characters/openCharacter";
import { Icon } from "../../lib/frame/icons";
import { matchPublicPages } from "../../lib/home/homeSearch";
import { publicPagesExist, usePublicPageIndex } from "../../lib/publicpage/usePublicPageIndex";
import "../../lib/framedata/framedata.css";

export const TYPING_DELAY_MS = 300;
export const MOVES_SHOWN = 8;

const norm = (s: string) => foldKana(String(s ?? "").toLowerCase());

/** Roster entries the query names: exact names first, then names beginning with it, then the rest. */
export function matchCharacters(roster: readonly RosterEntry[], query: string): RosterEntry[] {
  const q = norm(query);
  if (!q) return [];
  const scored: Array<{ c: RosterEntry; rank: number; i: number }> = [];
  roster.forEach((c, i) => {
    const names = [c.displayName, c.wavuName, c.nameJa ?? ""].map(norm).filter(Boolean);
    const aliases = c.aliases.map(norm);
    if (![...names, ...aliases].some((n) => n.includes(q))) return;
    const rank = [...names, ...aliases].some((n) => n === q) ? 0 : names.some((n) => n.startsWith(q)) ? 1 : 2;
    scored.push({ c, rank, i });
  });
  return scored.sort((a, b) => a.rank - b.rank || a.i - b.i).map((x) => x.c);
}

export interface OpponentHit {
  key: string;
  name: string;
  tekkenId: string | null;
}

/** Opponents whose name contains the query, or whose TEKKEN ID does once the query has 4 or more characters. */
export function matchOpponents(query: string): OpponentHit[] {
  const q = norm(query);
  if (!q) return [];
  const idQuery = query.replace(/[\s-]/g, "").toLowerCase();
  const hits: Array<OpponentHit & { rank: number }> = [];
  for (const [key, rec] of Object.entries(opponents())) {
    if (rec?.mergedInto) continue;
    const name = opponentDisplayName(rec) ?? "";
    const tekkenId = key.startsWith("tid:") ? key.slice(4) : null;
    const byName = name !== "" && norm(name).includes(q);
    const byId = tekkenId !== null && idQuery.length >= 4 && tekkenId.toLowerCase().includes(idQuery);
    if (!byName && !byId) continue;
    hits.push({ key, name: name || (tekkenId ?? key), tekkenId, rank: byName && norm(name).startsWith(q) ? 0 : 1 });
  }
  return hits.sort((a, b) => a.rank - b.rank || a.name.localeCompare(b.name)).map(({ rank: _r, ...h }) => h);
}

function formatTekkenId(id: string): string {
  return id.length === 12 ? `${id.slice(0, 4)}-${id.slice(4, 8)}-${id.slice(8)}` : id;
}

export default function Page() {
  const lang = useLang();
  const controls = useSf6Controls();
  const navigate = useNavigate();
  const [params] = useSearchParams();
  const urlQuery = params.get("q") ?? "";
  const [text, setText] = useState(urlQuery);
  const [dialog, setDialog] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const roster = useRoster();
  const all = useAllMoves();
  const steps = useMoveSteps();

  useEffect(() => setText(urlQuery), [urlQuery]);
  useEffect(() => () => {
    if (timer.current) clearTimeout(timer.current);
  }, []);

  const commit = (q: string) => {
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    const path = q.trim() === "" ? "/search/" : `/search/?q=${encodeURIComponent(q)}`;
    if (q !== urlQuery) navigate(path, { replace: true });
  };
  const onType = (q: string) => {
    setText(q);
    if (timer.current) clearTimeout(timer.current);
    timer.current = setTimeout(() => commit(q), TYPING_DELAY_MS);
  };
  const onSubmit = (e: FormEvent) => {
    e.preventDefault();
    commit(text);
  };

  const q = urlQuery.trim();
  const chars = useMemo(() => (roster ? matchCharacters(roster, q) : []), [roster, q]);
  const groups = useMemo(() => (all && q ? groupAllMoves(all, { ...emptyFilter(), q, steps }, lang) : []), [all, q, steps, lang]);
  const totalMoves = groups.reduce((n, g) => n + g.moves.length, 0);
  const firstMoves = useMemo(() => {
    let left = MOVES_SHOWN;
    const out: typeof groups = [];
    for (const g of groups) {
      if (left <= 0) break;
      out.push({ ...g, moves: g.moves.slice(0, left) });
      left -= Math.min(left, g.moves.length);
    }
    return out;
  }, [groups]);
  const opps = useMemo(() => matchOpponents(q), [q]);
  const pageIndex = usePublicPageIndex();
  const pages = useMemo(() => (publicPagesExist() ? matchPublicPages(pageIndex, q) : null), [pageIndex, q]);
  const openCharacter = (c: RosterEntry) => {
    void openRosterCharacter(c).then((to) => navigate(to));
  };

  return (
    <main className="trvl-page fd-root" data-testid="search-page">
      <form className="sp-form" role="search" onSubmit={onSubmit}>
        <input
          className="fd-search"
          type="search"
          value={text}
          autoFocus
          aria-label={lookupText("home.searchAll", lang)}
          placeholder={lookupText("home.searchAll", lang)}
          onChange={(e) => onType(e.target.value)}
          data-testid="search-input"
        />
        <button type="submit" className="sp-submit">{lookupText("framedata.searchSubmit", lang)}</button>
      </form>
      {q === "" ? (
        <>
          {/* The page's heading for screen readers until there is a query to title it. */}
          <h1 className="trvl-sr-only">{lookupText("home.searchAll", lang)}</h1>
          <p className="sp-hint" data-testid="search-empty">{lookupText("search.empty", lang)}</p>
        </>
      ) : (
        <>
          <h1 className="sp-title" data-testid="search-title">{fill(lookupText("search.title", lang), { q })}</h1>
          {chars.length > 0 ? (
            <section className="sp-section" data-testid="search-chars">
              <h2>{lookupText("search.chars", lang)}</h2>
              <div className="sp-chars">
                {chars.map((c) => (
                  <button key={c.id} type="button" className="sp-charbtn" onClick={() => openCharacter(c)} data-char={c.id}>
                    <span>{characterLabel(c, lang)}</span>
                    {lang === "ja" && c.nameJa && c.nameJa !== c.displayName ? <small>{c.displayName}</small> : null}
                  </button>
                ))}
              </div>
            </section>
          ) : null}
          <section className="sp-section" data-testid="search-moves">
            <h2>
              {lookupText("search.moves", lang)}
              {all ? <span className="fd-count" data-testid="search-move-count"> · {fillCounts(lookupText("search.resultCount", lang), { n: totalMoves }, lang)}</span> : null}
            </h2>
            {all === null ? <p className="sp-hint">…</p> : null}
            {all && totalMoves === 0 ? <p className="sp-hint">{lookupText("search.none", lang)}</p> : null}
            {firstMoves.map((g) => (
              <div key={g.charId} className="sp-group">
                <div className="sp-grouphead">{g.name}</div>
                <ul className="fd-rows" role="listbox" aria-label={g.name}>
                  {g.moves.map((m) => (
                    <MoveRow key={`${m.id}#${m.num ?? ""}`} move={m} lang={lang} charId={g.charId} step={steps[m.id]} controls={controls} />
                  ))}
                </ul>
              </div>
            ))}
            {totalMoves > MOVES_SHOWN ? (
              <button type="button" className="sp-more" onClick={() => setDialog(true)} data-testid="search-all-moves">
                {fill(lookupText("search.allMoves", lang), { n: totalMoves })}
              </button>
            ) : null}
          </section>
          <section className="sp-section" data-testid="search-logs">
            <h2>{lookupText("search.logs", lang)}</h2>
            {opps.length === 0 ? (
              <p className="sp-hint">{lookupText(isTekken8() ? "search.logsHint" : "search.logsHintSf6", lang)}</p>
            ) : (
              <ul className="sp-opps">
                {opps.map((o) => (
                  <li key={o.key}>
                    {o.name}
                    {o.tekkenId ? <span className="fd-count"> · {formatTekkenId(o.tekkenId)}</span> : null}
                  </li>
                ))}
              </ul>
            )}
          </section>
          {pages ? (
            <section className="sp-section" data-testid="search-pages">
              <h2>{lookupText("search.pages", lang)}</h2>
              {pages.length === 0 ? (
                <p className="sp-hint">{lookupText("search.none", lang)}</p>
              ) : (
                <ul className="sp-opps">
                  {pages.map((p) => (
                    <li key={p.id}>
                      <Link to={p.to} className="sp-pagelink" data-testid="search-page-hit">
                        <Icon name="people" size={13} />
                        <span>{p.name || lookupText("mypage.toravelPage", lang)}</span>
                      </Link>
                      <span className="fd-count"> · {formatTekkenId(p.id)}</span>
                    </li>
                  ))}
                </ul>
              )}
            </section>
          ) : null}
        </>
      )}
      <DataCredit />
      <AllMoveSearch open={dialog} initialQuery={q} onClose={() => setDialog(false)} />
    </main>
  );
}
