// The combos section of the sheet page: the character's own combos, then the adopted copies, each
// list reordered by dragging; the editor, the drill a combo becomes and the community list.
import { useEffect, useRef, useState, type DragEvent } from "react";
import { characterById, characterDisplay } from "../../characters/localCharacters";
import { communityAvailable } from "../../community/feeds";
import { onContribChange } from "../../community/uploader";
import { DrillEditor } from "../../drills/DrillEditor";
import { Icon } from "../../frame/icons";
import { characterIdByName, loadRoster } from "../../framedata/framedata";
import type { DrillDraft } from "../../practice/drills";
import type { SheetSlotProps } from "../../sheetpage/sheetPageApi";
import { useLang, useT } from "../../texts/useTexts";
import { combosOf, reorderCombos, saveCombo, type Combo } from "../combos";
import { communityComboCount } from "./adoption";
import { ComboEditor } from "./ComboEditor";
import { CommunityCombos } from "./CommunityCombos";
import { ComboText, findMove, Folded, isLong, StartersView, useCombos } from "./parts";

function useRosterId(nameEn: string): string {
  const [id, setId] = useState(() => (nameEn ? characterIdByName(nameEn) ?? "" : ""));
  useEffect(() => {
    let live = true;
    if (!nameEn) return setId("");
    void loadRoster().then(() => live && setId(characterIdByName(nameEn) ?? ""), () => {});
    return () => {
      live = false;
    };
  }, [nameEn]);
  return id;
}

function ComboCard({ combo, onOpen, drag }: {
  combo: Combo;
  onOpen: () => void;
  drag: { hint: "before" | "after" | null; start: () => void; over: (after: boolean | null) => void; drop: (after: boolean) => void; end: () => void };
}) {
  const t = useT();
  const half = (e: DragEvent<HTMLLIElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return e.clientX > r.left + r.width / 2;
  };
  const adopted = !!combo.srcId && !combo.forked;
  return (
    <li
      className={`cb-card${drag.hint ? ` drop-${drag.hint}` : ""}`}
      tabIndex={0}
      role="button"
      data-testid="combo-card"
      data-id={combo.id}
      onClick={onOpen}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.target === e.currentTarget) {
          e.preventDefault();
          onOpen();
        }
      }}
      onDragOver={(e) => {
        e.preventDefault();
        drag.over(half(e));
      }}
      onDragLeave={() => drag.over(null)}
      onDrop={(e) => {
        e.preventDefault();
        drag.drop(half(e));
      }}
    >
      <span
        className="cb-grip"
        draggable
        title={t("combo.dragTip")}
        aria-label={t("combo.dragTip")}
        onClick={(e) => e.stopPropagation()}
        onDragStart={(e) => {
          e.dataTransfer.setData("text/plain", combo.id);
          e.dataTransfer.effectAllowed = "move";
          drag.start();
        }}
        onDragEnd={drag.end}
        data-testid="combo-grip"
      >
        ⠿
      </span>
      <span className="cb-main">
        <span className="cb-name" data-testid="combo-name">
          {adopted ? <span className="cb-mark">{t("combo.adoptedMark")}</span> : null}
          <ComboText text={combo.name ?? ""} refs={combo.refs} onMove={findMove} />
        </span>
        <StartersView starters={combo.starters} onMove={(s) => findMove({ id: s.id, cmd: s.cmd, name: s.name })} />
        <Folded long={isLong(combo.recipe, 8)} lines={8} className="cb-recipe">
          <ComboText text={combo.recipe} refs={combo.refs} onMove={findMove} testId="combo-recipe" />
        </Folded>
        {combo.note ? (
          <Folded long={isLong(combo.note, 2)} lines={2} className="cb-note">
            <ComboText text={combo.note} refs={combo.refs} onMove={findMove} />
          </Folded>
        ) : null}
      </span>
    </li>
  );
}

function ComboList({ list, onOpen, testId }: { list: Combo[]; onOpen: (c: Combo) => void; testId: string }) {
  const [dragged, setDragged] = useState<string | null>(null);
  const [hint, setHint] = useState<{ id: string; after: boolean } | null>(null);
  const end = () => {
    setDragged(null);
    setHint(null);
  };
  return (
    <ul className="cb-list" data-testid={testId}>
      {list.map((c) => (
        <ComboCard
          key={c.id}
          combo={c}
          onOpen={() => onOpen(c)}
          drag={{
            hint: hint && hint.id === c.id && dragged && dragged !== c.id ? (hint.after ? "after" : "before") : null,
            start: () => setDragged(c.id),
            over: (after) => setHint(after === null ? null : { id: c.id, after }),
            drop: (after) => {
              // Only combos whose order changes are saved.
              if (dragged) for (const x of reorderCombos(list, dragged, c.id, after)) saveCombo(x);
              end();
            },
            end,
          }}
        />
      ))}
    </ul>
  );
}

export function SheetCombosSlot({ api }: SheetSlotProps) {
  const t = useT();
  const lang = useLang();
  const all = useCombos();
  const charId = String(api.sheet.characterId ?? "");
  const character = characterById(charId);
  const rosterId = useRosterId(String(character?.nameEn ?? api.characterName ?? ""));
  const [editor, setEditor] = useState<{ combo?: Combo } | null>(null);
  const [drill, setDrill] = useState<Partial<DrillDraft> | null>(null);
  const [community, setCommunity] = useState(false);
  const [count, setCount] = useState(0);
  const shown = useRef(charId);
  shown.current = charId;
  const online = communityAvailable() && rosterId !== "";

  useEffect(() => {
    if (!online) return;
    let live = true;
    const refresh = () => void communityComboCount(rosterId, lang).then((n) => live && setCount(n));
    refresh();
    const off = onContribChange("combos", refresh);
    return () => {
      live = false;
      off();
    };
  }, [online, rosterId, lang]);

  const { own, copies } = combosOf(all, charId);
  const name = characterDisplay(charId, lang);
  return (
    <section className="cb-section" data-testid="combos-section">
      <div className="cb-head">
        <h2 className="sp-section-title"><Icon name="combo" /> {t("combo.title")}</h2>
        <span className="cb-sub">{t("combo.sub")}</span>
        <span className="cb-right">
          {online ? (
            <button type="button" className="cb-btn" title={t("combo.communityOpen")} onClick={() => setCommunity(true)} data-testid="combos-community">
              <Icon name="people" size={13} /> {t("combo.communityOpen")}
              {count > 0 ? <span className="cb-count" data-testid="combos-community-count">{count}</span> : null}
            </button>
          ) : null}
          <button type="button" className="cb-btn primary" onClick={() => setEditor({})} data-testid="combos-add">{t("combo.add")}</button>
        </span>
      </div>
      {own.length || copies.length ? (
        <>
          {own.length ? <ComboList list={own} onOpen={(c) => setEditor({ combo: c })} testId="combos-own" /> : null}
          {own.length && copies.length ? <hr className="cb-divider" /> : null}
          {copies.length ? <ComboList list={copies} onOpen={(c) => setEditor({ combo: c })} testId="combos-adopted" /> : null}
        </>
      ) : (
        <div className="cb-empty" data-testid="combos-empty">{t("combo.empty")}</div>
      )}
      {editor ? (
        <ComboEditor
          combo={editor.combo}
          character={{ id: charId, gameId: String(character?.gameId ?? api.sheet.gameId ?? ""), name }}
          moves={api.moves}
          charKey={rosterId}
          currentCharId={() => shown.current}
          onClose={() => setEditor(null)}
          onAddPractice={(d) => {
            setEditor(null);
            setDrill(d);
          }}
        />
      ) : null}
      {drill ? <DrillEditor draft={drill} onClose={() => setDrill(null)} /> : null}
      {community ? <CommunityCombos rosterId={rosterId} charName={name} onClose={() => setCommunity(false)} /> : null}
    </section>
  );
}
