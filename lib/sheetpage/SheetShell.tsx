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
import { Fragment, useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { currentGameId } from "../game/gameBuild";
import { characterIdByName } from "../framedata/framedata";
import { useCharacterMoves, useRoster } from "../framedata/useMoves";
import { characterDisplay } from "../characters/localCharacters";
import { resolvePair, type ResolvedPair } from "../sheets/pair";
import { commit, topUpStoredSheet } from "../sheets/sheetStore";
import { patchSettings, readSettings, recordLastMatchup, writeGuardActive, flushPendingEdits } from "../store/localStore";
import { lastCardTab, listCharacters, listSheets, setCurrentSheet, setLastCardTab, type Sheet } from "../store/sheets";
import { useStoredSheets } from "../store/hooks";
import { showToast } from "../frame/toast";
import { useTouchLayout } from "../game/platformKind";
import { CharacterPicker, type PickResult } from "../characters/CharacterPicker";
import { playerSide } from "../characters/localCharacters";
import { MovePalette } from "../framedata/MovePalette";
import type { SheetRole } from "../sheets/seeding";
import { setValueSubject, trackOnce, trackValue } from "../telemetry/analytics";
import { cardOps } from "./grid/cardOps";
import { HelpPanel } from "./HelpPanel";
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
import { SheetPageContext, sheetPageSource, type PageMove, type SheetPageApi, type SheetSlot } from "./sheetPageApi";
import { cardsOfTab, pairRequestOf, sheetHref } from "./sheetQuery";
import { englishName, lastChars, openPickedSheet, swapSides } from "./pairActions";
import { record } from "./undoHistory";
import { preloadMovesOf, prefetchSheetPage } from "./pair/preload";
import { usePairUndo } from "./pair/usePairUndo";
import { usePickMode } from "./pair/usePickMode";
import { useAddress } from "./pair/useAddress";
import { usePageEvents } from "./pair/usePageEvents";
import { usePairKeys } from "./pair/usePairKeys";
import { closedPalette, paletteClose, paletteInsert, paletteToggle, type PaletteState } from "./pair/paletteState";
import { cardLabelOf, moveLineText } from "./moveText";
import { Icon, type IconName } from "../frame/icons";
import "./sheetpage.css";

// imports of the move hover and character overview modules (mount below)
import { SheetMoveHover } from "./hover/SheetMoveHover";
import { OverviewSlot } from "./overview/OverviewSlot";
import { overviewOf } from "./overview/overview";

// imports of the clips module (mount below)
import { SheetClipsSlot } from "../clips/pages/SheetClipsSlot";

// imports of the combos module (mount below)
import { SheetCombosSlot } from "../combos/pages/SheetCombosSlot";

// imports of the quick check, matchup notes and player notes modules (mount below)
import { FocusFollowLayer, MatchupNotesSection, PlayerNotesSheetSection, QuickCheckSection } from "./focus/slots";
import { SHEET_CHANGED_EVENT } from "../bridge/windowEvents";

// ---------------------------------------------------------------- slots

/** Beside the character title: the character overview text. */
const SLOT_OVERVIEW: SheetSlot = OverviewSlot;

/** Section `pnote` (opponent tab only): who the opponent player is and the notes about them. */
const SLOT_PNOTE: SheetSlot = PlayerNotesSheetSection;

/** Section `qc`: the quick-check band and My Focus. */
const SLOT_QC: SheetSlot = QuickCheckSection;

/** Section `notes`: the matchup notes band. */
const SLOT_NOTES: SheetSlot = MatchupNotesSection;

/** Section `combo`: the combos section. */
const SLOT_COMBO: SheetSlot = SheetCombosSlot;

/** Section `clip`: the clips section. */
const SLOT_CLIP: SheetSlot = SheetClipsSlot;

/** Page layer: the move hover. */
const SLOT_HOVER: SheetSlot = SheetMoveHover;

/** Page layer: the desktop dock (the dock itself lives in the frame; My Focus follows the own sheet here). */
const SLOT_DOCK: SheetSlot = FocusFollowLayer;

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



export { prefetchSheetPage };

/**
 * How long the first drawing of a sheet waits for its move list at most. Drawn before the list is
 * in, every move line would take its startup frames later, its command wrapping anew and the lines
 * under it moving down; and a full sheet would be drawn twice.
 */
const FIRST_DRAW_WAIT_MS = 800;

export function SheetShell() {
  const t = useT();
  const { search } = useLocation();
  const navigate = useNavigate();
  const req = useMemo(() => pairRequestOf(search), [search]);
  const sheets = useStoredSheets();
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let live = true;
    const go = () => live && setReady(true);
    const cap = setTimeout(go, FIRST_DRAW_WAIT_MS);
    void prefetchSheetPage(search).then(go);
    return () => {
      live = false;
      clearTimeout(cap);
    };
    // the first drawing only
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the first drawing only
  }, []);
  const pair: ResolvedPair | null = useMemo(() => (ready ? resolvePair(req, sheets, lastChars()) : null), [ready, req, sheets]);

  if (!pair) return <main className="sp-page" data-testid="sheet-loading" />;
  if (pair.notFound || !pair.oppSheet || !pair.yourSheet) {
    return (
      <main className="sp-page" data-testid="sheet-not-found">
        <h1 className="sp-empty sp-empty-title">{t("sheet.notFound")}</h1>
        <Link to="/characters">{t("sheet.backToList")}</Link>
      </main>
    );
  }
  return <SheetPair pair={pair as Required<ResolvedPair> & { yourSheet: Sheet; oppSheet: Sheet }} navigate={navigate} />;
}

interface Highlight {
  cardId: string;
  lineId?: string;
  nonce: number;
}

type PairProps = { pair: ResolvedPair & { yourSheet: Sheet; oppSheet: Sheet }; navigate: ReturnType<typeof useNavigate> };

function SheetPair({ pair, navigate }: PairProps) {
  const t = useT();
  const roleTabs = useId();
  const lang = useLang();
  const game = currentGameId();
  const touch = useTouchLayout();
  const { search, hash } = useLocation();
  const role = pair.activeRole;
  const { yourSheet, oppSheet } = pair;
  const sheet = role === "your" ? yourSheet : oppSheet;
  const [rootEl, setRootEl] = useState<HTMLElement | null>(null);
  const [sections, setSections] = useState<SectionMap>(readSections);
  const [featureOpen, setFeatureOpen] = useState(readFeatureOpen);
  const [cardTab, setCardTabState] = useState<CardTab>(() => lastCardTab() ?? "plan");
  const [highlight, setHighlight] = useState<Highlight | null>(null);
  const [palette, setPalette] = useState<PaletteState>(closedPalette);
  const closePalette = useCallback(() => setPalette(paletteClose), []);
  const [picker, setPicker] = useState<SheetRole | null>(null);
  const [help, setHelp] = useState(false);
  const [focusCardId, setFocusCardId] = useState<string | null>(null);
  // The card the last move went into: pick mode selects it first.
  const lastPlaced = useRef<string | null>(null);

  const characterName = englishName(sheet.characterId);
  void preloadMovesOf(characterName);
  // Street Fighter 6 characters have no overview text: no toggle for nothing.
  const hasOverview = SLOT_OVERVIEW !== null && overviewOf(characterName, lang) !== null;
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

  // ---- the pair on show
  const pairKey = `${yourSheet.id}|${oppSheet.id}`;
  useEffect(() => {
    if (yourSheet.id !== oppSheet.id) recordLastMatchup({ your: yourSheet.id, opp: oppSheet.id, tab: role });
    else recordLastMatchup({ id: sheet.id });
    if (yourSheet.characterId && readSettings().focusCharId !== yourSheet.characterId) patchSettings({ focusCharId: yourSheet.characterId });
  }, [pairKey, role]); // eslint-disable-line react-hooks/exhaustive-deps -- recorded once per pair and tab shown
  const firstPair = useRef(true);
  useEffect(() => {
    if (firstPair.current) {
      firstPair.current = false;
      return;
    }
    pickMode.cancel();
    closePalette();
    setPicker(null);
    setHelp(false);
    window.dispatchEvent(new CustomEvent(SHEET_CHANGED_EVENT));
  }, [pairKey]); // eslint-disable-line react-hooks/exhaustive-deps -- what a pair shows is closed when the pair changes, not when its closers do
  useEffect(() => {
    setValueSubject(characterName);
    trackOnce("sheet_view", `sheet_view:${sheet.id}`);
  }, [sheet.id]); // eslint-disable-line react-hooks/exhaustive-deps -- the view count starts again for each sheet

  // The store marks the open sheet as touched when its move notes, steps or adoptions change.
  useEffect(() => {
    setCurrentSheet(sheet.id);
    return () => setCurrentSheet(null);
  }, [sheet.id]);

  // The seeding top-up runs once the active character's moves are in.
  useEffect(() => {
    if (moves) void topUpStoredSheet(sheet.id);
  }, [moves, sheet.id]);

  // ---- showing a card or line
  const showCard = useCallback(
    (cardId: string, lineId?: string) => {
      const card = (listSheets().find((s) => s.id === sheet.id)?.cards ?? []).find((c) => c.id === cardId);
      if (card) setCardTab(card.tab === "moves" ? "moves" : "plan");
      openSection("cards");
      setHighlight({ cardId, lineId, nonce: Date.now() });
    },
    [sheet.id, openSection, setCardTab],
  );

  // ---- undo and redo
  const { history, step } = usePairUndo(sheet.id, showCard);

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
      if (opts.pin && placed.sheet) trackValue("qc_changed", { source: "add" });
      const after = placed.sheet ?? current;
      const cardId = "cardId" in placed.result ? placed.result.cardId : undefined;
      const card = cardId ? (after.cards ?? []).find((c) => c.id === cardId) : undefined;
      if (placed.toast) showToast(fill(t(placed.toast), { card: cardLabelOf(card?.label, lang, t), move: lineMove.text, name: lineMove.text }));
      if (cardId) {
        lastPlaced.current = cardId;
        showCard(cardId, "lineId" in placed.result ? placed.result.lineId : undefined);
      }
      return placed.result;
    },
    [sheet.id, cardTab, lang, t, showCard, history],
  );

  // ---- pick mode
  const cardsOf = (tab: CardTab) => cardsOfTab(listSheets().find((s) => s.id === sheet.id) ?? sheet, tab);
  const pickMode = usePickMode({ rootEl, cardTab, setCardTab, cardsOf, addMoveToCard, openSection, closePalette, lastPlaced });
  const { pick, startPick, pickView, onReadingOrder } = pickMode;

  // ---- picking characters and sides
  const switchRole = (r: SheetRole) => {
    if (r === role || yourSheet.id === oppSheet.id) return;
    setFocusCardId(null);
    navigate(sheetHref(yourSheet.id, oppSheet.id, r), { replace: true });
    window.scrollTo(0, 0);
  };
  const swapSidesOfPair = () => {
    if (yourSheet.id === oppSheet.id) return;
    navigate(swapSides("sheet", yourSheet, oppSheet, role), { replace: true });
  };
  const onPicked = async (result: PickResult) => {
    const forRole = picker ?? "opponent";
    setPicker(null);
    navigate(await openPickedSheet("sheet", game, result, forRole, { yourSheet, oppSheet, role }));
  };

  // ---- the address: notes, card, cardId, cards and #clips
  useAddress({ search, hash, sheetId: sheet.id, rootEl, navigate, openSection, showCard });

  // ---- window events of the other pages' parts
  usePageEvents({ role, yourSheetId: yourSheet.id, sheetId: sheet.id, navigate, showCard, setPalette });

  // ---- keys
  const newCard = () => {
    const id = cardOps(sheet.id, history).addCard("", cardTab);
    if (id) {
      openSection("cards");
      setFocusCardId(id);
    }
  };
  usePairKeys({ pick: pickMode, pickerOpen: picker !== null, openPicker: setPicker, setPalette, newCard, step, help, setHelp });

  const openInsert = useCallback((cardId: string) => setPalette((p) => paletteInsert(p, cardId)), []);
  const api: SheetPageApi = useMemo(
    () => ({ game, role, yourSheet, oppSheet, sheet, characterName, moves, cardTab, root: rootEl, addMoveToCard, openSection, showCard: (id: string) => showCard(id), openInsert }),
    [game, role, yourSheet, oppSheet, sheet, characterName, moves, cardTab, rootEl, addMoveToCard, openSection, showCard, openInsert],
  );

  const [source] = useState(() => sheetPageSource(api));
  // before the first paint, so a reader deeper down never shows a page value the page has left
  useLayoutEffect(() => source.publish(api), [source, api]);

  const toggleFeature = () => {
    setFeatureOpen((v) => {
      writeFeatureOpen(!v);
      return !v;
    });
  };

  const shownSections = SECTION_ORDER.filter((k) => (k === "cards" || SECTION_SLOTS[k]) && !(k === "pnote" && role !== "opponent"));
  const bothSheets = yourSheet.id !== oppSheet.id;
  const side = playerSide();
  const pickerLabel = (r: SheetRole) =>
    game === "sf6" ? t(r === "your" ? "sheetpage.pickYour" : "sheetpage.pickOpp") : t((r === "your") === (side === "1P") ? "picker.left" : "picker.right");
  const covered = picker !== null || help;

  return (
    <SheetPageContext.Provider value={source}>
      <main
        className={`sp-page sp-role-${role}${game === "sf6" ? " is-sf6" : ""}${palette.open ? " has-palette" : ""}`}
        data-testid="sheet-page"
        data-role={role}
        // The state setter itself: a new callback each render would be called with null and then
        // the element again, and each of those calls renders the whole page once more.
        ref={setRootEl}
      >
        <div className="sp-versus" data-testid="sheet-versus">
          <div className="sp-roles">
            {/* The two sides are the tabs; the pickers and the swap between them are buttons of their own. */}
            <div role="tablist" aria-label={t("sheetpage.roles")} aria-owns={`${roleTabs}-your ${roleTabs}-opponent`} />
            {(["your", "opponent"] as const).map((r, i) => {
              const s = r === "your" ? yourSheet : oppSheet;
              return (
                <Fragment key={r}>
                  {i === 1 && bothSheets ? (
                    <button type="button" className="sp-tool sp-swap" data-testid="sheet-swap" title={t("sheetpage.swap")} aria-label={t("sheetpage.swap")} onClick={swapSidesOfPair}>
                      <Icon name="swap" />
                    </button>
                  ) : null}
                  <div className={`sp-role-box sp-role-${r}`}>
                    <button
                      type="button"
                      role="tab"
                      id={`${roleTabs}-${r}`}
                      aria-selected={role === r}
                      className={`sp-role sp-role-${r}${role === r ? " is-on" : ""}`}
                      data-testid={`sheet-role-${r}`}
                      onClick={() => switchRole(r)}
                    >
                      <span className="sp-role-kind">{t(r === "your" ? "sheetpage.yourSide" : "sheetpage.oppSide")}</span>
                      <span className="sp-role-name">{characterDisplay(s.characterId, lang)}</span>
                    </button>
                    <button type="button" className="sp-pick-char" data-testid={`sheet-pick-${r}`} title={pickerLabel(r)} aria-label={pickerLabel(r)} onClick={() => setPicker(r)}>
                      ▾
                    </button>
                  </div>
                </Fragment>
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
            <button type="button" className="sp-switch is-on" data-testid="sheet-help-button" title={t("sheetpage.help")} aria-label={t("sheetpage.help")} onClick={() => setHelp((v) => !v)}>
              <Icon name="keyboard" />
            </button>
          </div>
        </div>

        <div className="sp-title" data-testid="sheet-title">
          {game !== "sf6" ? <span className="sp-dot" aria-hidden="true" /> : null}
          <h1 className="sp-title-name">{characterDisplay(sheet.characterId, lang)}</h1>
          {hasOverview ? (
            <button type="button" className="sp-feat-toggle" data-testid="sheet-feature-toggle" aria-expanded={featureOpen} onClick={toggleFeature}>
              {t(featureOpen ? "sheet.featHide" : "sheet.featShow")}
            </button>
          ) : null}
        </div>
        {SLOT_OVERVIEW && hasOverview && featureOpen ? (
          <div className="sp-overview" data-slot="overview">
            <SLOT_OVERVIEW api={api} />
          </div>
        ) : null}

        {pick ? (
          <div className="sp-pick-banner" data-pick-banner data-testid="pick-banner" role="status">
            <div>
              <strong className="sp-pick-move">{pick.move.text}</strong> → {t(touch ? "pick.bannerTouch" : "pick.banner")}
            </div>
            {touch ? (
              <button type="button" className="sp-tool" onClick={pickMode.cancel}>
                {t("pick.cancel")}
              </button>
            ) : (
              <div className="sp-pick-sub">{t("pick.bannerPin")}</div>
            )}
          </div>
        ) : null}

        {shownSections.map((k) => {
          if (!sections[k]) return null;
          const Slot = k === "cards" ? null : SECTION_SLOTS[k];
          return (
            <section key={k} id={k === "clip" ? "clips" : k === "notes" ? "notes" : undefined} className={`sp-section sp-section-${k}`} data-section={k} data-testid={`sheet-section-${k}`}>
              {/* A mounted section brings its own titled header; only the cards take the page's. */}
              {Slot ? null : (
                <h2 className="sp-section-title">
                  <Icon name={SECTION_ICON[k]} /> {t(SECTION_TITLE[k])}
                </h2>
              )}
              {k === "cards" ? (
                <CardsSection
                  api={api}
                  tab={cardTab}
                  onTab={setCardTab}
                  highlight={highlight}
                  history={history}
                  pick={pickView}
                  onReadingOrder={onReadingOrder}
                  focusCardId={focusCardId}
                />
              ) : Slot ? (
                <Slot api={api} />
              ) : null}
            </section>
          );
        })}

        {moves && !covered ? (
          <div className={`sp-sidetabs${palette.open ? " is-open" : ""}`} data-testid="sheet-sidetabs">
            <button type="button" className="sp-sidetab" data-testid="sidetab-char" onClick={() => setPicker("opponent")} title="Ctrl+K">
              <Icon name="user" /> <span>{t("home.searchChar")}</span>
            </button>
            <button
              type="button"
              className="sp-sidetab"
              data-testid="sidetab-search"
              title="Ctrl+F"
              onClick={() => setPalette(paletteToggle)}
            >
              {palette.open ? <span aria-hidden="true">✕</span> : <Icon name="search" />} <span>{t("sheet.search")}</span>
            </button>
          </div>
        ) : null}
        {moves ? (
          <MovePalette
            key={palette.nonce}
            moves={moves}
            charName={characterDisplay(sheet.characterId, lang)}
            charKey={rosterId ?? ""}
            open={palette.open}
            onClose={closePalette}
            onPick={(m) => startPick({ id: m.id, cmd: m.cmd, text: m.text })}
            onInsert={palette.insertCard ? (m) => void addMoveToCard({ id: m.id, cmd: m.cmd, text: m.text }, { cardId: palette.insertCard! }) : undefined}
            request={palette.request}
          />
        ) : null}
        {picker ? (
          <CharacterPicker
            role={picker}
            side={game === "sf6" ? undefined : (picker === "your") === (side === "1P") ? "left" : "right"}
            characters={listCharacters()}
            sheets={listSheets()}
            onPick={(r) => void onPicked(r)}
            onClose={() => setPicker(null)}
          />
        ) : null}
        {help ? <HelpPanel onClose={() => setHelp(false)} /> : null}

        {SLOT_HOVER ? <SLOT_HOVER api={api} /> : null}
        {SLOT_DOCK ? <SLOT_DOCK api={api} /> : null}
      </main>
    </SheetPageContext.Provider>
  );
}
