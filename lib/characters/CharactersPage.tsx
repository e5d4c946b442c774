// The characters page: every character of the game in roster order with the progress of its sheet,
// and the picker (button or Ctrl+K / ⌘+K) to open one.

import { useEffect, useMemo, useRef, useState, useSyncExternalStore, type CSSProperties, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { useNavigate } from "react-router";
import { FONT } from "../frame/uiKit";
import { useTouchLayout } from "../game/platformKind";
import { currentGameId } from "../game/gameBuild";
import { loadMoves, prefetchFrameData } from "../framedata/framedata";
import { playedMarks } from "../store/records";
import { ensureStoreReady } from "../store/repair";
import { sheetRevision, subscribeStore } from "../store/localStore";
import { listSheets, type Character, type Sheet } from "../store/sheets";
import { fill, fillCounts } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { CharacterPicker, type PickResult } from "./CharacterPicker";
import { charactersOfGame, isPlayed, localGame, togglePlayedMark } from "./localCharacters";
import { openLocalCharacter, openRosterCharacter } from "./openCharacter";
import { progressOf, type CharacterProgress } from "./progress";
import { customCharacters, customLabel, entryLabel, loadPickerRoster, type RosterEntry } from "./roster";
import { rosterKey } from "./rosters";
import { measuredColumns, useRovingGrid } from "../frame/rovingGrid";

interface Entry {
  key: string;
  label: string;
  nameEn: string;
  roster?: RosterEntry;
  charId?: string;
  progress: CharacterProgress;
}

let storeTick = 0;
const subscribeTick = (cb: () => void) =>
  subscribeStore(() => {
    storeTick++;
    cb();
  });
const useStoreTick = () => useSyncExternalStore(subscribeTick, () => storeTick + sheetRevision() * 1e6, () => 0);

function useEntries(roster: RosterEntry[] | null) {
  const tick = useStoreTick();
  const lang = useLang();
  const game = currentGameId();
  return useMemo(() => {
    ensureStoreReady();
    const gameId = localGame().id;
    const chars = charactersOfGame(gameId);
    const sheets = listSheets().filter((s) => s.gameId === gameId);
    const marks = playedMarks();
    const sheetOf = (c: Character | undefined) => (c ? sheets.find((s) => s.characterId === c.id) : undefined);
    const entries: Entry[] = [];
    for (const e of roster ?? []) {
      const keys = [rosterKey(e.displayName), rosterKey(e.wavuName)];
      const local = chars.find((c) => keys.includes(rosterKey(c.nameEn ?? "")));
      entries.push({
        key: "r:" + e.id,
        label: entryLabel(e, lang, game),
        nameEn: e.displayName,
        roster: e,
        progress: progressOf(sheetOf(local), e.displayName, isPlayed(e.displayName, marks), game),
      });
    }
    if (roster) {
      for (const c of customCharacters(roster, chars)) {
        const name = c.nameEn || c.name || "";
        entries.push({ key: "c:" + c.id, label: customLabel(c, lang, game), nameEn: name, charId: c.id, progress: progressOf(sheetOf(c), name, isPlayed(name, marks), game) });
      }
    }
    return { entries, chars, sheets };
    // tick: re-read the store whenever it changes
  // eslint-disable-next-line react-hooks/exhaustive-deps -- `tick` re-reads the store whenever it changes
  }, [roster, tick, lang, game]);
}

const iconSlot: CSSProperties = { width: 22, height: 22, display: "inline-flex", alignItems: "center", justifyContent: "center", borderRadius: 6 };

function PinIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M10 1l5 5-2 1-3 3 .5 3.5L9 15 6 12l-4 4-1-1 4-4-3-3 1.5-1.5L7 7l3-3z" fill="currentColor" />
    </svg>
  );
}
function NoteIcon() {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <path d="M3 1h7l3 3v11H3z" fill="none" stroke="currentColor" strokeWidth="1.6" />
      <path d="M5 7h6M5 10h6M5 13h4" stroke="currentColor" strokeWidth="1.4" />
    </svg>
  );
}
function PlayedIcon({ on }: { on: boolean }) {
  return (
    <svg width="14" height="14" viewBox="0 0 16 16" aria-hidden="true">
      <circle cx="8" cy="5" r="3" fill={on ? "currentColor" : "none"} stroke="currentColor" strokeWidth="1.5" />
      <path d="M2 15c.5-3.5 3-5 6-5s5.5 1.5 6 5" fill={on ? "currentColor" : "none"} stroke="currentColor" strokeWidth="1.5" />
    </svg>
  );
}
/** The 32 × 24 picture of a completed character. */
function CompleteBadge() {
  return (
    <svg width="32" height="24" viewBox="0 0 32 24" role="img" data-testid="complete-badge">
      <rect x="0.5" y="0.5" width="31" height="23" rx="5" fill="rgba(127,185,138,0.18)" stroke="rgb(127,185,138)" />
      <path d="M16 4l2.6 5.3 5.8.8-4.2 4.1 1 5.8L16 17.3 10.8 20l1-5.8-4.2-4.1 5.8-.8z" fill="rgb(166,227,180)" />
    </svg>
  );
}

interface CellProps {
  tabIndex: number;
  ref: (el: HTMLElement | null) => void;
  onFocus: () => void;
  onKeyDown: (ev: ReactKeyboardEvent<HTMLElement>) => void;
}

function EntryTile({ e, busy, cell, onOpen, onHover }: { e: Entry; busy: boolean; cell: CellProps; onOpen: () => void; onHover: () => void }) {
  const t = useT();
  const touch = useTouchLayout();
  const click = t(touch ? "chars.tap" : "chars.click");
  const p = e.progress;
  const pct = p.total ? Math.round((p.filled / p.total) * 100) : 0;
  const state = p.complete ? "complete" : p.started ? "started" : "none";
  return (
    <div
      role="gridcell"
      ref={cell.ref}
      tabIndex={busy ? -1 : cell.tabIndex}
      aria-disabled={busy}
      data-testid="char-entry"
      data-name={e.nameEn}
      data-state={state}
      onClick={() => !busy && onOpen()}
      onMouseEnter={onHover}
      onFocus={cell.onFocus}
      onKeyDown={(ev) => {
        if (busy || ev.target !== ev.currentTarget) return;
        if (ev.key === "Enter" || ev.key === " ") {
          ev.preventDefault();
          onOpen();
          return;
        }
        cell.onKeyDown(ev);
      }}
      style={{
        display: "flex",
        flexDirection: "column",
        gap: 8,
        padding: "12px 12px 10px",
        borderRadius: 10,
        cursor: busy ? "default" : "pointer",
        opacity: busy ? 0.55 : 1,
        background: "var(--surface-panel)",
        border: `1px solid ${p.complete ? "var(--accent-positive-line)" : p.started ? "var(--accent-your-line)" : "var(--border-neutral)"}`,
        minWidth: 0,
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, minWidth: 0 }}>
        <span style={{ fontWeight: 800, fontSize: FONT.lead, letterSpacing: 0.4, flex: 1, minWidth: 0, overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={e.label}>
          {e.label}
        </span>
        <span title={p.complete ? t("chars.completeTip") : t("chars.completeWaitTip")} style={{ display: "inline-flex", flexShrink: 0 }}>
          {p.complete ? (
            <CompleteBadge />
          ) : (
            <span aria-label={t("chars.completeWaitTip")} style={{ width: 32, height: 24, borderRadius: 5, border: "1px dashed var(--border-control)", display: "inline-block" }} />
          )}
        </span>
      </div>
      <div title={t("chars.planTip")} style={{ display: "flex", alignItems: "center", gap: 8 }}>
        <div style={{ flex: 1, height: 6, borderRadius: 3, background: "var(--surface-control)", overflow: "hidden" }}>
          <div style={{ width: `${pct}%`, height: "100%", background: p.complete ? "var(--accent-positive)" : "var(--accent-your)" }} />
        </div>
        <span data-testid="char-entry-plan" style={{ fontSize: FONT.label, color: "var(--text-secondary)", fontVariantNumeric: "tabular-nums", minWidth: 34, textAlign: "right" }}>
          {p.filled}/{p.total}
        </span>
      </div>
      <div style={{ display: "flex", alignItems: "center", gap: 6 }}>
        <span style={{ ...iconSlot, color: "var(--accent-your)", visibility: p.qc ? "visible" : "hidden" }} title={t("chars.qcTip")} aria-label={p.qc ? t("chars.qcTip") : undefined} data-testid="char-entry-qc">
          <PinIcon />
        </span>
        <span style={{ ...iconSlot, color: "var(--accent-analysis)", visibility: p.note ? "visible" : "hidden" }} title={t("chars.noteTip")} aria-label={p.note ? t("chars.noteTip") : undefined} data-testid="char-entry-note">
          <NoteIcon />
        </span>
        <span style={{ flex: 1 }} />
        <button
          type="button"
          data-testid="char-entry-played"
          // In the tab order only with its own tile: the grid is one stop, its tile's toggle the next.
          tabIndex={!busy && cell.tabIndex === 0 ? 0 : -1}
          aria-pressed={p.used}
          title={p.used ? fill(t("chars.playedTipOn"), { click }) : t("chars.playedTip")}
          aria-label={p.used ? fill(t("chars.playedTipOn"), { click }) : t("chars.playedTip")}
          onClick={(ev) => {
            ev.stopPropagation();
            togglePlayedMark(e.nameEn);
          }}
          onKeyDown={(ev) => ev.stopPropagation()}
          style={{
            ...iconSlot,
            border: `1px solid ${p.used ? "var(--accent-positive-line)" : "var(--border-control)"}`,
            background: p.used ? "var(--accent-positive-soft)" : "transparent",
            color: p.used ? "var(--accent-positive)" : "var(--text-tertiary)",
            cursor: "pointer",
            padding: 0,
          }}
        >
          <PlayedIcon on={p.used} />
        </button>
      </div>
    </div>
  );
}

export function CharactersPage() {
  const t = useT();
  const lang = useLang();
  const navigate = useNavigate();
  const touch = useTouchLayout();
  const [roster, setRoster] = useState<RosterEntry[] | null>(null);
  const [picker, setPicker] = useState(false);
  const [busy, setBusy] = useState(false);
  const hovered = useRef(new Set<string>());
  const { entries, chars, sheets } = useEntries(roster);
  // The tiles are one stop of the Tab key, the arrows moving between them by the columns laid out.
  const grid = useRef<HTMLDivElement>(null);
  const [cols, setCols] = useState(1);
  useEffect(() => {
    const el = grid.current;
    if (!el) return;
    const measure = () => setCols(measuredColumns(el));
    measure();
    const seen = new ResizeObserver(measure);
    seen.observe(el);
    return () => seen.disconnect();
  }, [roster]);
  const roving = useRovingGrid({ count: entries.length, cols: () => measuredColumns(grid.current) });
  const rows: Entry[][] = [];
  for (let i = 0; i < entries.length; i += cols) rows.push(entries.slice(i, i + cols));

  useEffect(() => {
    prefetchFrameData();
    let live = true;
    void loadPickerRoster().then((r) => live && setRoster(r));
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (ev: KeyboardEvent) => {
      if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && !ev.shiftKey && ev.key.toLowerCase() === "k") {
        ev.preventDefault();
        if (!busy) setPicker(true);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy]);

  const open = async (go: () => Promise<string>) => {
    if (busy) return;
    setBusy(true);
    try {
      navigate(await go());
    } finally {
      setBusy(false);
    }
  };
  const openEntry = (e: Entry) => open(() => (e.roster ? openRosterCharacter(e.roster) : openLocalCharacter(e.charId!)));
  const onPick = (p: PickResult) => {
    setPicker(false);
    void open(() => (p.kind === "roster" ? openRosterCharacter(p.entry) : openLocalCharacter(p.charId)));
  };
  const prefetch = (e: Entry) => {
    if (!e.roster || hovered.current.has(e.roster.id)) return;
    hovered.current.add(e.roster.id);
    void loadMoves(e.roster.id);
  };

  const n = entries.length;
  const count = (f: (p: CharacterProgress) => boolean) => entries.filter((e) => f(e.progress)).length;
  const legend: Array<[string, number, string]> = [
    ["chars.legendNotStarted", count((p) => !p.started), "var(--text-tertiary)"],
    ["chars.legendStarted", count((p) => p.started && !p.complete), "var(--accent-your)"],
    ["chars.complete", count((p) => p.complete), "var(--accent-positive)"],
  ];
  const footer: Array<[string, number]> = [
    ["chars.legendPlan", count((p) => p.filled === p.total)],
    ["chars.legendQc", count((p) => p.qc)],
    ["chars.legendNote", count((p) => p.note)],
    ["chars.legendPlayed", count((p) => p.used)],
  ];
  const click = t(touch ? "chars.tap" : "chars.click");

  return (
    <main className="trvl-page" data-testid="characters-page" aria-busy={busy}>
      <header style={{ display: "flex", flexWrap: "wrap", alignItems: "center", gap: "10px 18px", marginBottom: 18 }}>
        <div style={{ display: "flex", alignItems: "baseline", gap: 12, flexWrap: "wrap" }}>
          <h1 style={{ margin: 0, fontSize: FONT.h22 }}>{t("home.chars")}</h1>
          {roster ? <span style={{ color: "var(--text-secondary)" }} data-testid="chars-total">{fillCounts(t("chars.total"), { n }, lang)}</span> : null}
        </div>
        {/* The legend and the footer wait for the roster: drawn with its counts missing they jumped when it came. */}
        {!roster ? <div style={{ flex: 1 }} /> : (
        <ul style={{ display: "flex", flexWrap: "wrap", gap: "6px 14px", listStyle: "none", margin: 0, padding: 0, flex: 1 }} data-testid="chars-legend">
          {legend.map(([key, c, color]) => (
            <li key={key} style={{ display: "inline-flex", alignItems: "center", gap: 6, fontSize: FONT.sub, color: "var(--text-secondary)", whiteSpace: "nowrap" }}>
              <span style={{ width: 9, height: 9, borderRadius: 3, background: color, display: "inline-block" }} />
              {t(key)}
              <span style={{ color: "var(--text-primary)", fontVariantNumeric: "tabular-nums" }}>{c}/{n}</span>
            </li>
          ))}
        </ul>
        )}
        <button
          type="button"
          data-testid="chars-open-picker"
          disabled={busy}
          onClick={() => setPicker(true)}
          title={(navigator.platform.includes("Mac") ? "⌘" : "Ctrl+") + "K"}
          style={{
            padding: "8px 16px", borderRadius: "var(--radius-control)", border: "1px solid var(--accent-your)",
            background: "var(--accent-your)", color: "var(--text-on-accent)", fontWeight: 700, fontSize: FONT.body, cursor: "pointer", whiteSpace: "nowrap",
          }}
        >
          {t("chars.open")}
        </button>
      </header>
      {busy ? <div role="status" style={{ color: "var(--text-secondary)", marginBottom: 10 }}>{t("chars.opening")}</div> : null}
      {!roster ? (
        <div style={{ color: "var(--text-secondary)" }}>{t("picker.loading")}</div>
      ) : (
        <div ref={grid} role="grid" aria-label={t("home.chars")} data-testid="chars-grid" style={{ display: "grid", gap: 10, gridTemplateColumns: "repeat(auto-fill, minmax(188px, 1fr))" }}>
          {rows.map((row, r) => (
            // Rows group the tiles for assistive technology; the tiles themselves are the grid's items.
            <div key={r} role="row" style={{ display: "contents" }}>
              {row.map((e, c) => (
                <EntryTile key={e.key} e={e} busy={busy} cell={roving.cellProps(r * cols + c)} onOpen={() => void openEntry(e)} onHover={() => prefetch(e)} />
              ))}
            </div>
          ))}
        </div>
      )}
      {roster ? (
      <footer style={{ marginTop: 22, paddingTop: 14, borderTop: "1px solid var(--border-neutral)", display: "flex", flexWrap: "wrap", gap: "8px 22px", fontSize: FONT.sub, color: "var(--text-secondary)" }} data-testid="chars-footer">
        {footer.map(([key, c], i) => (
          <span key={key} style={{ display: "inline-flex", gap: 6, alignItems: "baseline" }}>
            {t(key)}
            <span style={{ color: "var(--text-primary)", fontVariantNumeric: "tabular-nums" }}>{c}/{n}</span>
            {i === footer.length - 1 ? <span>{fill(t("chars.legendPlayedHint"), { click })}</span> : null}
          </span>
        ))}
      </footer>
      ) : null}
      {picker ? (
        <CharacterPicker role="opponent" characters={chars} sheets={sheets as Sheet[]} onPick={onPick} onClose={() => setPicker(false)} />
      ) : null}
    </main>
  );
}

