// The player-note editor of /log/player: the selected character's lines beside the common lines,
// each line edited in place (an emptied line goes away) and dragged within or between the columns.
import { useEffect, useMemo, useRef, useState } from "react";
import { makeId, schedulePendingEdit, flushPendingEdit } from "../store/localStore";
import { memoOf, saveOpponentMemo, type MemoLine, type Opponents } from "../store/opponents";
import type { Character } from "../store/sheets";
import { useLang, useT } from "../texts/useTexts";
import { characterLabel } from "../characters/rosters";

type Column = "char" | "common";

export function PlayerNotes({
  noteKey,
  opps,
  tableChars,
  chars,
  selected,
  onSelect,
}: {
  noteKey: string;
  opps: Opponents;
  tableChars: readonly string[];
  chars: readonly Character[];
  selected: string | null;
  onSelect: (nameEn: string) => void;
}) {
  const t = useT();
  const lang = useLang();
  const stored = useMemo(() => memoOf(opps[noteKey]), [opps, noteKey]);
  const [common, setCommon] = useState<MemoLine[]>(stored.common);
  const [byChar, setByChar] = useState<Record<string, MemoLine[]>>(stored.byChar);
  const editingRef = useRef(false);
  // Another window's write shows here unless a line is being typed.
  useEffect(() => {
    if (editingRef.current) return;
    setCommon(stored.common);
    setByChar(stored.byChar);
  }, [stored]);

  const choices = useMemo(() => {
    const out: string[] = [];
    for (const n of [...tableChars, ...Object.keys(byChar).filter((k) => (byChar[k] ?? []).length > 0)]) if (!out.includes(n)) out.push(n);
    return out;
  }, [tableChars, byChar]);
  const charName = selected && choices.includes(selected) ? selected : choices[0] ?? null;
  void chars;

  const write = (c: MemoLine[], b: Record<string, MemoLine[]>) => saveOpponentMemo(noteKey, c, b);
  const update = (nextCommon: MemoLine[], nextByChar: Record<string, MemoLine[]>, typed = false) => {
    setCommon(nextCommon);
    setByChar(nextByChar);
    if (typed) {
      editingRef.current = true;
      schedulePendingEdit(`pnote:${noteKey}`, () => {
        editingRef.current = false;
        write(nextCommon, nextByChar);
      });
    } else {
      flushPendingEdit(`pnote:${noteKey}`);
      write(nextCommon, nextByChar);
    }
  };
  const linesOf = (col: Column) => (col === "common" ? common : charName ? byChar[charName] ?? [] : []);
  const withLines = (col: Column, lines: MemoLine[]): [MemoLine[], Record<string, MemoLine[]>] =>
    col === "common" ? [lines, byChar] : [common, charName ? { ...byChar, [charName]: lines } : byChar];

  const addLine = (col: Column) => {
    const [c, b] = withLines(col, [...linesOf(col), { id: makeId("pnl"), text: "" }]);
    setCommon(c);
    setByChar(b);
  };
  const editLine = (col: Column, id: string, text: string) => {
    const [c, b] = withLines(col, linesOf(col).map((l) => (l.id === id ? { ...l, text } : l)));
    update(c, b, true);
  };
  const finishLine = (col: Column, id: string) => {
    const line = linesOf(col).find((l) => l.id === id);
    const kept = line && line.text.trim() === "" ? linesOf(col).filter((l) => l.id !== id) : linesOf(col);
    const [c, b] = withLines(col, kept);
    editingRef.current = false;
    update(c, b);
  };

  const drag = useRef<{ col: Column; id: string } | null>(null);
  const [dropCol, setDropCol] = useState<Column | null>(null);
  const drop = (toCol: Column, beforeId: string | null) => {
    const from = drag.current;
    drag.current = null;
    setDropCol(null);
    if (!from || (toCol === "char" && !charName)) return;
    const line = linesOf(from.col).find((l) => l.id === from.id);
    if (!line) return;
    let c = common;
    let b = byChar;
    const remove = (lines: MemoLine[]) => lines.filter((l) => l.id !== from.id);
    if (from.col === "common") c = remove(c);
    else if (charName) b = { ...b, [charName]: remove(b[charName] ?? []) };
    const insert = (lines: MemoLine[]) => {
      const i = beforeId ? lines.findIndex((l) => l.id === beforeId) : -1;
      return i < 0 ? [...lines, line] : [...lines.slice(0, i), line, ...lines.slice(i)];
    };
    if (toCol === "common") c = insert(c);
    else if (charName) b = { ...b, [charName]: insert(b[charName] ?? []) };
    update(c, b);
  };

  const column = (col: Column) => (
    <div
      className="lg-notecol"
      data-drop={dropCol === col ? "true" : undefined}
      data-testid={`pnote-${col}`}
      onDragOver={(e) => {
        if (!drag.current) return;
        e.preventDefault();
        setDropCol(col);
      }}
      onDragLeave={() => setDropCol(null)}
      onDrop={(e) => {
        e.preventDefault();
        drop(col, null);
      }}
    >
      <div style={{ display: "flex", alignItems: "center", gap: 8, flexWrap: "wrap" }}>
        <strong>{col === "common" ? t("focus.common") : t("focus.charLabel")}</strong>
        {col === "char" ? (
          <select
            value={charName ?? ""}
            onChange={(e) => onSelect(e.target.value)}
            aria-label={t("pnote.pickChar")}
            title={t("pnote.pickChar")}
            data-testid="pnote-char"
            className="me-input"
            style={{ padding: "4px 8px" }}
          >
            {choices.map((n) => (
              <option key={n} value={n}>
                {characterLabel(n, lang)}
              </option>
            ))}
          </select>
        ) : null}
      </div>
      {linesOf(col).map((l) => (
        <div
          key={l.id}
          className="lg-noteline"
          onDragOver={(e) => {
            if (drag.current) e.preventDefault();
          }}
          onDrop={(e) => {
            e.preventDefault();
            e.stopPropagation();
            drop(col, l.id);
          }}
        >
          <span
            className="lg-drag"
            draggable
            aria-hidden
            onDragStart={(e) => {
              drag.current = { col, id: l.id };
              e.dataTransfer.effectAllowed = "move";
              e.dataTransfer.setData("text/plain", l.text);
            }}
          >
            ⋮⋮
          </span>
          <textarea
            rows={1}
            value={l.text}
            placeholder={t("pnote.linePlaceholder")}
            autoFocus={l.text === ""}
            onChange={(e) => editLine(col, l.id, e.target.value)}
            onBlur={() => finishLine(col, l.id)}
            data-testid="pnote-line"
          />
        </div>
      ))}
      {col === "common" || charName ? (
        <button type="button" className="lg-btn" style={{ alignSelf: "flex-start" }} onClick={() => addLine(col)} data-testid={`pnote-add-${col}`}>
          {t("notes.addShort")}
        </button>
      ) : null}
    </div>
  );

  return (
    <div className="lg-notecols">
      {column("char")}
      {column("common")}
    </div>
  );
}
