// The roster dialog the log pages and the match editor use to choose a character: the build's
// roster in order, then the local characters that are not in it, filtered by a typed name.
import { useMemo, useState } from "react";
import { useEscape } from "../frame/escapeStack";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { listCharacters } from "../store/sheets";
import { useLang, useT } from "../texts/useTexts";
import { buildRoster, characterLabel, currentGameEntry, ensureCharacter, normalForm } from "./characters";

export interface PickedCharacter {
  id: string;
  nameEn: string;
}

export function RosterPicker({ title, onPick, onClose }: { title: string; onPick: (c: PickedCharacter) => void; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const [query, setQuery] = useState("");
  useEscape(true, () => {
    onClose();
    return true;
  }, 900);
  const entries = useMemo(() => {
    const roster = buildRoster().map((r) => ({ key: "r:" + r.en, en: r.en, ja: r.ja, localId: null as string | null }));
    const inRoster = new Set(roster.map((r) => normalForm(r.en)));
    const game = currentGameEntry();
    const custom = listCharacters()
      .filter((c) => c.gameId === game && !inRoster.has(normalForm(typeof c.nameEn === "string" ? c.nameEn : "")))
      .map((c) => ({ key: "l:" + c.id, en: (typeof c.nameEn === "string" && c.nameEn) || (c.name as string) || c.id, ja: (c.name as string) ?? "", localId: c.id }));
    return [...roster, ...custom];
  }, []);
  const q = query.normalize("NFKC").trim().toLowerCase();
  const shown = q ? entries.filter((e) => e.en.toLowerCase().includes(q) || e.ja.includes(query.trim())) : entries;
  const pick = (e: (typeof entries)[number]) => {
    const id = e.localId ?? ensureCharacter(currentGameEntry(), e.en);
    onPick({ id, nameEn: e.en });
  };
  return (
    <ModalOverlay style={{ zIndex: 10000 }} onBackdrop={onClose} data-trvl-keymodal="picker">
      <ModalPanel role="dialog" aria-modal aria-label={title} style={{ width: "min(640px, 100%)", padding: 16, maxHeight: "86vh", display: "flex", flexDirection: "column", gap: 10 }}>
        <div style={{ fontWeight: 700, fontSize: 16 }}>{title}</div>
        <input
          autoFocus
          value={query}
          placeholder={t("logpage.pickerFilter")}
          onChange={(e) => setQuery(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === "Enter" && shown.length > 0 && !e.nativeEvent.isComposing) pick(shown[0]);
          }}
          data-testid="picker-filter"
          style={{ background: "var(--surface-deep)", border: "1px solid var(--border-control)", borderRadius: 8, color: "var(--text-primary)", padding: "8px 10px", font: "inherit" }}
        />
        <div style={{ overflowY: "auto", display: "grid", gridTemplateColumns: "repeat(auto-fill, minmax(130px, 1fr))", gap: 6 }}>
          {shown.map((e) => (
            <button key={e.key} type="button" className="lg-btn" style={{ textAlign: "left", overflow: "hidden", textOverflow: "ellipsis", whiteSpace: "nowrap" }} title={lang === "ja" ? e.ja : e.en} onClick={() => pick(e)} data-testid="picker-entry">
              {characterLabel(e.en, lang)}
            </button>
          ))}
          {shown.length === 0 ? <div className="lg-empty">{t("logpage.pickerNone")}</div> : null}
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}
