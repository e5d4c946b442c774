// The combos section of the sheet page: the character's own combos, then the adopted copies, each
// list reordered by dragging; the editor, the drill a combo becomes and the community list.
import { memo, useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { characterById, characterDisplay } from "../../characters/localCharacters";
import { communityAvailable } from "../../community/feeds";
import { onContribChange } from "../../community/uploader";
import { DrillEditor } from "../../drills/DrillEditor";
import { Icon } from "../../frame/icons";
import { useRevealCount } from "../../frame/revealInSteps";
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

/** What a card does with the pointer: the same object for every card of a list and every render. */
interface CardActions {
  open(c: Combo): void;
  start(id: string): void;
  over(id: string, after: boolean | null): void;
  drop(id: string, after: boolean): void;
  end(): void;
}

// A card draws again only when its combo, its drop hint or the list's actions change: the page
// above renders the slot on each change of its own (the moves loading, the page root, a tab), and
// drawing every card of a long list each time made the first render take seconds.
const ComboCard = memo(function ComboCard({ combo, hint, act }: { combo: Combo; hint: "before" | "after" | null; act: CardActions }) {
  const t = useT();
  const half = (e: DragEvent<HTMLLIElement>) => {
    const r = e.currentTarget.getBoundingClientRect();
    return e.clientX > r.left + r.width / 2;
  };
  const adopted = !!combo.srcId && !combo.forked;
  return (
    <li
      className={`cb-card${hint ? ` drop-${hint}` : ""}`}
      tabIndex={0}
      role="button"
      data-testid="combo-card"
      data-id={combo.id}
      onClick={() => act.open(combo)}
      onKeyDown={(e) => {
        if (e.key === "Enter" && e.target === e.currentTarget) {
          e.preventDefault();
          act.open(combo);
        }
      }}
      onDragOver={(e) => {
        e.preventDefault();
        act.over(combo.id, half(e));
      }}
      onDragLeave={() => act.over(combo.id, null)}
      onDrop={(e) => {
        e.preventDefault();
        act.drop(combo.id, half(e));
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
          act.start(combo.id);
        }}
        onDragEnd={act.end}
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
});

// A screenful of cards on a large window, and the cards added on each idle moment after.
const FIRST_CARDS = 36;
const MORE_CARDS = 60;

/** `list` is the whole list (reordering works on it); the first `limit` of it are drawn so far. */
const ComboList = memo(function ComboList({ list, limit, onOpen, testId }: { list: Combo[]; limit: number; onOpen: (c: Combo) => void; testId: string }) {
  const [dragged, setDragged] = useState<string | null>(null);
  const [hint, setHint] = useState<{ id: string; after: boolean } | null>(null);
  // The actions read the latest list, drag and opener through a ref, so they stay one object.
  const now = useRef({ list, dragged, onOpen });
  now.current = { list, dragged, onOpen };
  const act = useMemo<CardActions>(() => {
    const end = () => {
      setDragged(null);
      setHint(null);
    };
    return {
      open: (c) => now.current.onOpen(c),
      start: (id) => setDragged(id),
      over: (id, after) => setHint((h) => (after === null ? null : h && h.id === id && h.after === after ? h : { id, after })),
      drop: (id, after) => {
        const { list: l, dragged: d } = now.current;
        // Only combos whose order changes are saved.
        if (d) for (const x of reorderCombos(l, d, id, after)) saveCombo(x);
        end();
      },
      end,
    };
  }, []);
  return (
    <ul className="cb-list" data-testid={testId}>
      {(limit >= list.length ? list : list.slice(0, limit)).map((c) => (
        <ComboCard key={c.id} combo={c} act={act} hint={hint && hint.id === c.id && dragged && dragged !== c.id ? (hint.after ? "after" : "before") : null} />
      ))}
    </ul>
  );
});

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

  const { own, copies } = useMemo(() => combosOf(all, charId), [all, charId]);
  const open = useCallback((c: Combo) => setEditor({ combo: c }), []);
  // Hundreds of cards are drawn in steps: the first screenful with the page, the rest while it is idle.
  const drawn = useRevealCount(own.length + copies.length, FIRST_CARDS, MORE_CARDS);
  const copiesDrawn = Math.max(0, drawn - own.length);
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
          {own.length ? <ComboList list={own} limit={drawn} onOpen={open} testId="combos-own" /> : null}
          {own.length && copies.length && copiesDrawn ? <hr className="cb-divider" /> : null}
          {copies.length && copiesDrawn ? <ComboList list={copies} limit={copiesDrawn} onOpen={open} testId="combos-adopted" /> : null}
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
