// The dialog that chooses a character: the roster and the local characters, filtered as you type,
// moved through with the arrow keys.

import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { FONT } from "../frame/uiKit";
import { currentGameId } from "../game/gameBuild";
import type { Character, Sheet } from "../store/sheets";
import { useLang, useT } from "../texts/useTexts";
import { customCharacters, customLabel, customMatches, entryLabel, loadPickerRoster, rosterEntryMatches, type RosterEntry } from "./roster";
import { ensureCharacterNow, localGame } from "./localCharacters";
import { japaneseName, rosterKey } from "./rosters";
import { CHAR_PICKED_EVENT } from "../bridge/windowEvents";

export type PickerRole = "your" | "opponent";
export type PickResult = { kind: "roster"; entry: RosterEntry } | { kind: "char"; charId: string };

export interface CharacterPickerProps {
  role: PickerRole;
  side?: "left" | "right";
  characters: readonly Character[];
  sheets: readonly Sheet[];
  onPick: (pick: PickResult) => void;
  onClose: () => void;
}


/** The local character id of a pick: a roster character not yet local is added to the current game first. */
export function pickedCharacterId(pick: PickResult): string {
  return pick.kind === "char" ? pick.charId : ensureCharacterNow(localGame().id, pick.entry.displayName);
}

type Cell = { key: string; label: string; title: string; nameEn: string; pick: PickResult; marked: boolean };

/** A sheet worth highlighting: it has a non-empty matchup note or a pinned line. */
const sheetMarked = (s: Sheet | undefined) =>
  !!s && ((s.notes ?? []).some((n) => typeof n?.text === "string" && n.text.trim() !== "") || (s.cards ?? []).some((c) => (c.lines ?? []).some((l) => l.pinned)));

/** Column count as the browser laid the grid out. */
function measuredColumns(grid: HTMLElement | null): number {
  if (!grid) return 1;
  const cols = getComputedStyle(grid).gridTemplateColumns.split(" ").filter((x) => x.trim() !== "").length;
  return Math.max(1, cols);
}

export function CharacterPicker({ role, side, characters, sheets, onPick, onClose }: CharacterPickerProps) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const [roster, setRoster] = useState<RosterEntry[] | null>(null);
  const [query, setQuery] = useState("");
  const [cursor, setCursor] = useState(0);
  const [cursorShown, setCursorShown] = useState(false);
  const composing = useRef(false);
  // Enter pressed while the roster is still loading: the pick waits for the roster.
  const pendingPick = useRef(false);
  const grid = useRef<HTMLDivElement>(null);
  const input = useRef<HTMLInputElement>(null);
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 900,
  });

  useEffect(() => {
    let live = true;
    void loadPickerRoster(game).then((r) => live && setRoster(r));
    return () => {
      live = false;
    };
  }, [game]);
  useEffect(() => input.current?.focus(), []);

  const cells = useMemo<Cell[]>(() => {
    if (!roster) return [];
    const sheetOf = (charId: string | undefined) => (charId ? sheets.find((s) => s.characterId === charId) : undefined);
    const out: Cell[] = [];
    for (const e of roster) {
      if (!rosterEntryMatches(e, query, game)) continue;
      const keys = [rosterKey(e.displayName), rosterKey(e.wavuName)];
      const local = characters.find((c) => c.nameEn && keys.includes(rosterKey(c.nameEn)));
      out.push({
        key: "r:" + e.id,
        label: entryLabel(e, lang, game),
        title: lang === "ja" ? e.nameJa || japaneseName(e.displayName, game) : e.displayName,
        nameEn: e.displayName,
        pick: { kind: "roster", entry: e },
        marked: sheetMarked(sheetOf(local?.id)),
      });
    }
    for (const c of customCharacters(roster, characters)) {
      if (!customMatches(c, query)) continue;
      out.push({
        key: "c:" + c.id,
        label: customLabel(c, lang, game),
        title: (c.name || c.nameEn || "") + t("picker.custom"),
        nameEn: c.nameEn ?? "",
        pick: { kind: "char", charId: c.id },
        marked: sheetMarked(sheetOf(c.id)),
      });
    }
    return out;
  }, [roster, query, characters, sheets, lang, game, t]);

  useLayoutEffect(() => {
    if (cursor >= cells.length && cells.length) setCursor(cells.length - 1);
  }, [cells.length, cursor]);

  const pick = (cell: Cell) => {
    window.dispatchEvent(new CustomEvent(CHAR_PICKED_EVENT, { detail: { role, nameEn: cell.nameEn } }));
    onPick(cell.pick);
  };

  const onKeyDown = (ev: React.KeyboardEvent) => {
    if (composing.current || ev.nativeEvent.isComposing || ev.nativeEvent.keyCode === 229) return;
    const cols = measuredColumns(grid.current);
    const step: Record<string, number> = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -cols, ArrowDown: cols };
    if (ev.key in step) {
      ev.preventDefault();
      if (!cells.length) return;
      if (!cursorShown) {
        setCursorShown(true);
        return;
      }
      setCursor((c) => Math.max(0, Math.min(cells.length - 1, c + step[ev.key])));
    } else if (ev.key === "Enter") {
      ev.preventDefault();
      if (!roster) {
        pendingPick.current = true;
        return;
      }
      const cell = cells[cursor];
      if (cell) pick(cell);
    }
  };

  useEffect(() => {
    if (!roster || !pendingPick.current) return;
    pendingPick.current = false;
    const cell = cells[cursor];
    if (cell) pick(cell);
    // eslint-disable-next-line react-hooks/exhaustive-deps -- only the roster's arrival settles a waiting Enter; the cell is read as it stands then
  }, [roster]);

  useEffect(() => {
    grid.current?.querySelector<HTMLElement>(`[data-cell-index="${cursor}"]`)?.scrollIntoView?.({ block: "nearest" });
  }, [cursor]);

  const title = side ? t(side === "left" ? "picker.left" : "picker.right") : t(role === "your" ? "picker.your" : "picker.opp");
  const sf6 = game === "sf6";
  return (
    // Above the sheet page's side panels (the move search among them): its layer order is in sheetpage.css.
    <ModalOverlay onBackdrop={onClose} style={{ zIndex: 100 }} data-testid="char-picker">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={title} style={{ width: "min(760px, 100%)", maxHeight: "84vh", display: "flex", flexDirection: "column", padding: 18 }}>
        <div style={{ display: "flex", alignItems: "center", gap: 12, marginBottom: 12 }}>
          <h2 style={{ margin: 0, fontSize: FONT.titleLg, flex: 1, minWidth: 0 }} data-testid="char-picker-title">{title}</h2>
          <button type="button" onClick={onClose} aria-label={t("picker.close")} title={t("picker.close")} data-testid="char-picker-close"
            style={{ background: "none", border: "none", color: "var(--text-secondary)", fontSize: 20, cursor: "pointer", lineHeight: 1, padding: 4 }}>
            ×
          </button>
        </div>
        <input
          ref={input}
          type="search"
          value={query}
          placeholder={t("picker.searchPlaceholder")}
          aria-label={t("picker.searchPlaceholder")}
          data-testid="char-picker-search"
          onChange={(ev) => {
            setQuery(ev.target.value);
            setCursor(0);
            pendingPick.current = false;
          }}
          onKeyDown={onKeyDown}
          onCompositionStart={() => (composing.current = true)}
          onCompositionEnd={() => (composing.current = false)}
          style={{
            width: "100%", padding: "9px 12px", fontSize: FONT.lead, borderRadius: "var(--radius-control)",
            border: "1px solid var(--border-control)", background: "var(--surface-deep)", color: "var(--text-primary)", marginBottom: 12,
          }}
        />
        <div style={{ overflowY: "auto", minHeight: 120 }}>
          {!roster ? (
            <div style={{ color: "var(--text-secondary)", padding: 16 }} data-testid="char-picker-loading">{t("picker.loading")}</div>
          ) : cells.length === 0 ? (
            <div style={{ color: "var(--text-secondary)", padding: 16 }} data-testid="char-picker-empty">{t("picker.noMatch")}</div>
          ) : (
            <div
              ref={grid}
              role="listbox"
              aria-label={title}
              data-testid="char-picker-grid"
              style={{ display: "grid", gap: 6, gridTemplateColumns: sf6 ? "repeat(4, minmax(0, 1fr))" : "repeat(auto-fill, minmax(110px, 1fr))" }}
            >
              {cells.map((cell, i) => {
                const active = cursorShown && i === cursor;
                return (
                  <button
                    key={cell.key}
                    type="button"
                    role="option"
                    aria-selected={active}
                    data-cell-index={i}
                    data-testid="char-picker-cell"
                    data-marked={cell.marked ? "1" : undefined}
                    title={cell.title}
                    tabIndex={-1}
                    onClick={() => pick(cell)}
                    onMouseMove={() => cursorShown && setCursor(i)}
                    style={{
                      padding: "10px 6px",
                      borderRadius: 8,
                      fontSize: FONT.body,
                      fontWeight: 700,
                      letterSpacing: 0.3,
                      cursor: "pointer",
                      color: "var(--text-primary)",
                      background: cell.marked ? "var(--accent-opp-soft)" : "var(--surface-control)",
                      border: `1px solid ${active ? "var(--accent-your)" : cell.marked ? "var(--accent-opp-line)" : "var(--border-neutral)"}`,
                      boxShadow: active ? "0 0 0 2px var(--accent-your-line)" : "none",
                      overflow: "hidden",
                      textOverflow: "ellipsis",
                      whiteSpace: "nowrap",
                    }}
                  >
                    {cell.label}
                  </button>
                );
              })}
            </div>
          )}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

