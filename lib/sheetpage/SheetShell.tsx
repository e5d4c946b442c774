// The sheet page: the versus line, the character title with its overview, the section switches,
// then the sections in their fixed order (player notes, quick check, matchup notes, combos, clips,
// cards), each a slot another module of the page mounts into.
//
// How the other modules attach:
// - Slots: each SLOT_* constant below takes one component (props: SheetSlotProps, the same object
//   useSheetPage() answers deeper down). Mount by replacing the `null` on that slot's own line and
//   adding the import under your module's import comment. A section with an empty slot shows nothing.
// - Move references: every element of the page that shows a move carries `data-move-ref` (the move
//   id) and `data-move-side` ("your" | "opp"). The move hover attaches ONE delegated listener
//   (pointerover / pointerout / focusin) to `api.root` and reads those attributes; no per-row props.
// - "Add to card": `api.addMoveToCard(move, { cardId?, pin? })` (toasts, undo and highlight included).
import { useCallback, useEffect, useMemo, useRef, useState, useSyncExternalStore } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { currentGameId } from "../game/gameBuild";
import { characterIdByName } from "../framedata/framedata";
import { useCharacterMoves, useRoster } from "../framedata/useMoves";
import { characterDisplay } from "../log/characters";
import { resolvePair, type LastChars, type ResolvedPair } from "../sheets/pair";
import { commit, topUpStoredSheet } from "../sheets/sheetStore";
import { patchSettings, readSettings, recordLastMatchup, sheetRevision, subscribeStore, writeGuardActive, flushPendingEdits } from "../store/localStore";
import { lastCardTab, listCharacters, listSheets, setLastCardTab, type Sheet } from "../store/sheets";
import { showToast } from "../frame/toast";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { placeMove } from "./cardActions";
import { CardsSection } from "./grid/CardsSection";
import {
  readFeatureOpen,
  readSections,
  writeFeatureOpen,
  writeSections,
  type CardTab,
  type SectionKey,
  type SectionMap,
} from "./pageState";
import { SheetPageContext, type PageMove, type SheetPageApi, type SheetSlot } from "./sheetPageApi";
import { pairRequestOf, sheetHref } from "./sheetQuery";
import { emptyHistory, record, type UndoLists } from "./undoHistory";
import { cardLabelOf, moveLineText } from "./moveText";
import { Icon, type IconName } from "./icons";
import "./sheetpage.css";

// imports of the move hover and character overview modules (mount below)
import { SheetMoveHover } from "./hover/SheetMoveHover";
import { OverviewSlot } from "./overview/OverviewSlot";

// imports of the quick check, matchup notes and player notes modules (mount below)

// ---------------------------------------------------------------- slots

/** Beside the character title: the character overview text. */
const SLOT_OVERVIEW: SheetSlot = OverviewSlot;

/** Section `pnote` (opponent tab only): who the opponent player is and the notes about them. */
const SLOT_PNOTE: SheetSlot = null;

/** Section `qc`: the quick-check band and My Focus. */
const SLOT_QC: SheetSlot = null;

/** Section `notes`: the matchup notes band. */
const SLOT_NOTES: SheetSlot = null;

/** Section `combo`: the combos section. */
const SLOT_COMBO: SheetSlot = null;

/** Section `clip`: the clips section. */
const SLOT_CLIP: SheetSlot = null;

/** Page layer: the move hover. */
const SLOT_HOVER: SheetSlot = SheetMoveHover;

/** Page layer: the desktop dock. */
const SLOT_DOCK: SheetSlot = null;

// ---------------------------------------------------------------- sections

const SECTION_SLOTS: Record<Exclude<SectionKey, "cards">, SheetSlot> = {
  pnote: SLOT_PNOTE,
  qc: SLOT_QC,
  notes: SLOT_NOTES,
  combo: SLOT_COMBO,
  clip: SLOT_CLIP,
};

const SECTION_TITLE: Record<SectionKey, string> = {
  pnote: "pnote.title",
  qc: "qc.title",
  notes: "notes.title",
  combo: "combo.title",
  clip: "clip.title",
  cards: "sheet.cards",
};

const SECTION_ICON: Record<SectionKey, IconName> = { pnote: "user", qc: "pin", notes: "note", combo: "combo", clip: "clip", cards: "grid" };
const SECTION_ORDER: readonly SectionKey[] = ["pnote", "qc", "notes", "combo", "clip", "cards"];

function useStoredSheets(): Sheet[] {
  const rev = useSyncExternalStore(subscribeStore, sheetRevision, sheetRevision);
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => listSheets(), [rev]);
}

const lastChars = (): LastChars => {
  const v = readSettings().lastChar;
  return v && typeof v === "object" ? (v as LastChars) : {};
};

const englishName = (characterId: string | undefined) => {
  const c = listCharacters().find((x) => x.id === characterId);
  return typeof c?.nameEn === "string" ? c.nameEn : "";
};

export function SheetShell() {
  const t = useT();
  const { search } = useLocation();
  const navigate = useNavigate();
  const req = useMemo(() => pairRequestOf(search), [search]);
  const sheets = useStoredSheets();
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  const pair: ResolvedPair | null = useMemo(() => (ready ? resolvePair(req, sheets, lastChars()) : null), [ready, req, sheets]);

  if (!pair) return <main className="sp-page" data-testid="sheet-loading" />;
  if (pair.notFound || !pair.oppSheet || !pair.yourSheet) {
    return (
      <main className="sp-page" data-testid="sheet-not-found">
        <p className="sp-empty">{t("sheet.notFound")}</p>
        <Link to="/characters">{t("sheet.backToList")}</Link>
      </main>
    );
  }
  return <SheetPair pair={pair as Required<ResolvedPair> & { yourSheet: Sheet; oppSheet: Sheet }} navigate={navigate} />;
}

function SheetPair({ pair, navigate }: { pair: ResolvedPair & { yourSheet: Sheet; oppSheet: Sheet }; navigate: ReturnType<typeof useNavigate> }) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const role = pair.activeRole;
  const { yourSheet, oppSheet } = pair;
  const sheet = role === "your" ? yourSheet : oppSheet;
  const root = useRef<HTMLElement | null>(null);
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  const [sections, setSections] = useState<SectionMap>(readSections);
  const [featureOpen, setFeatureOpen] = useState(readFeatureOpen);
  const [cardTab, setCardTabState] = useState<CardTab>(() => lastCardTab() ?? "plan");
  const history = useRef<UndoLists>(emptyHistory());
  const [highlight, setHighlight] = useState<{ cardId: string; lineId?: string; nonce: number } | null>(null);

  const characterName = englishName(sheet.characterId);
  const roster = useRoster();
  const rosterId = useMemo(() => (roster && characterName ? characterIdByName(characterName) : null), [roster, characterName]);
  const moves = useCharacterMoves(rosterId);

  const setCardTab = useCallback((tab: CardTab) => {
    setCardTabState(tab);
    setLastCardTab(tab);
  }, []);

  const openSection = useCallback((key: SectionKey) => {
    setSections((s) => {
      if (s[key]) return s;
      const next = { ...s, [key]: true };
      writeSections(next);
      return next;
    });
  }, []);
  const toggleSection = (key: SectionKey) => {
    setSections((s) => {
      const next = { ...s, [key]: !s[key] };
      writeSections(next);
      return next;
    });
  };

  // The pair on show is remembered for the next visit and for My Focus.
  const pairKey = `${yourSheet.id}|${oppSheet.id}`;
  useEffect(() => {
    if (yourSheet.id !== oppSheet.id) recordLastMatchup({ your: yourSheet.id, opp: oppSheet.id, tab: role });
    else recordLastMatchup({ id: sheet.id });
    if (yourSheet.characterId && readSettings().focusCharId !== yourSheet.characterId) patchSettings({ focusCharId: yourSheet.characterId });
  }, [pairKey, role]); // eslint-disable-line react-hooks/exhaustive-deps
  const firstPair = useRef(true);
  useEffect(() => {
    if (firstPair.current) {
      firstPair.current = false;
      return;
    }
    window.dispatchEvent(new CustomEvent("toravel:sheet-changed"));
  }, [pairKey]);
  // The undo lists belong to one sheet.
  useEffect(() => {
    history.current = emptyHistory();
  }, [sheet.id]);

  // The seeding top-up runs once the active character's moves are in.
  useEffect(() => {
    if (moves) void topUpStoredSheet(sheet.id);
  }, [moves, sheet.id]);

  const showCard = useCallback(
    (cardId: string, lineId?: string) => {
      const card = (sheet.cards ?? []).find((c) => c.id === cardId);
      if (card) setCardTab(card.tab === "moves" ? "moves" : "plan");
      openSection("cards");
      setHighlight({ cardId, lineId, nonce: Date.now() });
    },
    [sheet.cards, openSection, setCardTab],
  );

  const addMoveToCard = useCallback<SheetPageApi["addMoveToCard"]>(
    (move: PageMove, opts = {}) => {
      if (writeGuardActive()) return { kind: "refused" };
      flushPendingEdits();
      const current = listSheets().find((s) => s.id === sheet.id);
      if (!current) return { kind: "refused" };
      const tab = opts.tab ?? cardTab;
      const lineMove = { moveRef: move.id, text: move.text ?? moveLineText(move.id, lang), cmd: move.cmd };
      const placed = placeMove(current, tab, lineMove, opts);
      if (placed.sheet) commit({ sheet: placed.sheet, result: undefined, marks: placed.marks });
      if (placed.step) history.current = record(history.current, placed.step);
      const after = placed.sheet ?? current;
      const cardId = "cardId" in placed.result ? placed.result.cardId : undefined;
      const card = cardId ? (after.cards ?? []).find((c) => c.id === cardId) : undefined;
      if (placed.toast) {
        const label = card ? cardLabelOf(card.label, lang, t) : "";
        showToast(fill(t(placed.toast), { card: label, move: lineMove.text, name: lineMove.text }));
      }
      if (cardId) showCard(cardId, "lineId" in placed.result ? placed.result.lineId : undefined);
      return placed.result;
    },
    [sheet.id, cardTab, lang, t, showCard],
  );

  const api: SheetPageApi = useMemo(
    () => ({
      game,
      role,
      yourSheet,
      oppSheet,
      sheet,
      characterName,
      moves,
      cardTab,
      root: rootEl,
      addMoveToCard,
      openSection,
      showCard: (id: string) => showCard(id),
    }),
    [game, role, yourSheet, oppSheet, sheet, characterName, moves, cardTab, rootEl, addMoveToCard, openSection, showCard],
  );

  const switchRole = (r: "your" | "opponent") => {
    if (r === role || yourSheet.id === oppSheet.id) return;
    navigate(sheetHref(yourSheet.id, oppSheet.id, r), { replace: true });
    window.scrollTo(0, 0);
  };

  const toggleFeature = () => {
    setFeatureOpen((v) => {
      writeFeatureOpen(!v);
      return !v;
    });
  };

  const shownSections = SECTION_ORDER.filter((k) => (k === "cards" || SECTION_SLOTS[k]) && !(k === "pnote" && role !== "opponent"));

  return (
    <SheetPageContext.Provider value={api}>
      <main
        className={`sp-page sp-role-${role}${game === "sf6" ? " is-sf6" : ""}`}
        data-testid="sheet-page"
        data-role={role}
        ref={(el) => {
          root.current = el;
          if (el !== rootEl) setRootEl(el);
        }}
      >
        <div className="sp-versus" data-testid="sheet-versus">
          <div className="sp-roles" role="tablist" aria-label={t("sheetpage.roles")}>
            {(["your", "opponent"] as const).map((r) => {
              const s = r === "your" ? yourSheet : oppSheet;
              return (
                <button
                  key={r}
                  type="button"
                  role="tab"
                  aria-selected={role === r}
                  className={`sp-role sp-role-${r}${role === r ? " is-on" : ""}`}
                  data-testid={`sheet-role-${r}`}
                  onClick={() => switchRole(r)}
                >
                  <span className="sp-role-kind">{t(r === "your" ? "sheetpage.yourSide" : "sheetpage.oppSide")}</span>
                  <span className="sp-role-name">{characterDisplay(s.characterId, lang)}</span>
                </button>
              );
            })}
          </div>
          <div className="sp-switches" role="group" aria-label={t("sheetpage.sections")}>
            {shownSections.map((k) => (
              <button
                key={k}
                type="button"
                className={`sp-switch${sections[k] ? " is-on" : ""}`}
                aria-pressed={sections[k]}
                data-testid={`sheet-switch-${k}`}
                onClick={() => toggleSection(k)}
              >
                <Icon name={SECTION_ICON[k]} /> {t(SECTION_TITLE[k])}
              </button>
            ))}
          </div>
        </div>

        <div className="sp-title" data-testid="sheet-title">
          {game !== "sf6" ? <span className="sp-dot" aria-hidden="true" /> : null}
          <h1 className="sp-title-name">{characterDisplay(sheet.characterId, lang)}</h1>
          {SLOT_OVERVIEW ? (
            <button type="button" className="sp-feat-toggle" data-testid="sheet-feature-toggle" aria-expanded={featureOpen} onClick={toggleFeature}>
              {t(featureOpen ? "sheet.featHide" : "sheet.featShow")}
            </button>
          ) : null}
        </div>
        {SLOT_OVERVIEW && featureOpen ? (
          <div className="sp-overview" data-slot="overview">
            <SLOT_OVERVIEW api={api} />
          </div>
        ) : null}

        {shownSections.map((k) => {
          if (!sections[k]) return null;
          const Slot = k === "cards" ? null : SECTION_SLOTS[k];
          return (
            <section key={k} id={k === "clip" ? "clips" : k === "notes" ? "notes" : undefined} className={`sp-section sp-section-${k}`} data-section={k} data-testid={`sheet-section-${k}`}>
              <h2 className="sp-section-title">
                <Icon name={SECTION_ICON[k]} /> {t(SECTION_TITLE[k])}
              </h2>
              {k === "cards" ? (
                <CardsSection api={api} tab={cardTab} onTab={setCardTab} highlight={highlight} history={history} />
              ) : Slot ? (
                <Slot api={api} />
              ) : null}
            </section>
          );
        })}

        {SLOT_HOVER ? <SLOT_HOVER api={api} /> : null}
        {SLOT_DOCK ? <SLOT_DOCK api={api} /> : null}
      </main>
    </SheetPageContext.Provider>
  );
}

