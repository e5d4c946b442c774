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
import { Fragment, useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { currentGameId } from "../game/gameBuild";
import { characterIdByName, loadHidden, loadMoveDetails, loadMoves, loadNames, loadReadings, loadRoster, loadStanceEnglish, prefetchFrameData } from "../framedata/framedata";
import { useCharacterMoves, useRoster } from "../framedata/useMoves";
import { characterDisplay } from "../characters/localCharacters";
import { resolvePair, type ResolvedPair } from "../sheets/pair";
import { commit, topUpStoredSheet } from "../sheets/sheetStore";
import { patchSettings, readSettings, recordLastMatchup, writeGuardActive, flushPendingEdits } from "../store/localStore";
import { lastCardTab, listCharacters, listSheets, setCurrentSheet, setLastCardTab, type Sheet } from "../store/sheets";
import { useStoredSheets } from "../store/hooks";
import { showToast } from "../frame/toast";
import { useEscape } from "../frame/escapeStack";
import { useTouchLayout } from "../game/platformKind";
import { CharacterPicker, type PickResult } from "../characters/CharacterPicker";
import { playerSide } from "../characters/localCharacters";
import { MovePalette } from "../framedata/MovePalette";
import type { SheetRole } from "../sheets/seeding";
import { setValueSubject, trackOnce, trackValue } from "../telemetry/analytics";
import { cardOps } from "./grid/cardOps";
import { HelpPanel } from "./HelpPanel";
import { usePageKeys } from "./pageKeys";
import { moveSelection, pickBadges, PICK_KEYS, WATCH_KEY, type TargetBox } from "./pickMode";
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
import { cardsOfTab, pairRequestOf, sheetHref } from "./sheetQuery";
import { englishName, lastChars, openPickedSheet, swapSides } from "./pairActions";
import { emptyHistory, lineToShow, record, takeStep, type UndoLists } from "./undoHistory";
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
import { FIND_MOVE_EVENT, OPEN_CARD_EVENT, OPEN_OPP_EVENT, SHEET_CHANGED_EVENT } from "../bridge/windowEvents";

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



let movesAskedFor = "";
let movesAsked: Promise<unknown> = Promise.resolve();
/**
 * Starts the load of a character's move list and the layers it is shown with, once per character;
 * answers when they are in (or failed, or the character has no list). The list hook asks only once
 * the page's render has been committed and the roster is in, which on a full sheet is long after.
 */
function preloadMovesOf(characterName: string): Promise<unknown> {
  if (!characterName) return Promise.resolve();
  if (movesAskedFor === characterName) return movesAsked;
  movesAskedFor = characterName;
  movesAsked = loadRoster()
    .then(() => {
      const id = characterIdByName(characterName);
      return id ? Promise.all([loadMoves(id), loadNames(), loadHidden(), loadReadings(), loadStanceEnglish(), loadMoveDetails()]) : null;
    })
    .catch(() => undefined);
  return movesAsked;
}

/**
 * Asks for what the sheet of an address shows (the frame data, the move details and the active
 * character's move list) without waiting for the page to render; answers when the list is in.
 * Called as the page's code loads, the data is mostly in by the time the page would first render.
 */
export function prefetchSheetPage(search: string): Promise<unknown> {
  prefetchFrameData();
  void loadMoveDetails();
  try {
    const pair = resolvePair(pairRequestOf(search), listSheets(), lastChars());
    const sheet = pair.activeRole === "your" ? pair.yourSheet : pair.oppSheet;
    if (sheet) return preloadMovesOf(englishName(sheet.characterId));
  } catch {
    // Only a head start: the page resolves its pair again as it renders and reports what it finds.
  }
  return Promise.resolve();
}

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

interface PickState {
  move: PageMove & { text: string };
  /** The selected card, or null for the Moves to Watch target. */
  selected: string | null;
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
  const history = useRef<UndoLists>(emptyHistory());
  const [highlight, setHighlight] = useState<Highlight | null>(null);
  const [palette, setPalette] = useState<{ open: boolean; nonce: number; request: { nonce: number; name: string } | null; insertCard?: string | null }>({ open: false, nonce: 0, request: null });
  const [pick, setPick] = useState<PickState | null>(null);
  const [picker, setPicker] = useState<SheetRole | null>(null);
  const [help, setHelp] = useState(false);
  const [focusCardId, setFocusCardId] = useState<string | null>(null);
  const orders = useRef<Record<CardTab, string[]>>({ plan: [], moves: [] });
  const [orderTick, setOrderTick] = useState(0);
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
    setPick(null);
    setPalette((p) => ({ ...p, open: false, insertCard: null }));
    setPicker(null);
    setHelp(false);
    window.dispatchEvent(new CustomEvent(SHEET_CHANGED_EVENT));
  }, [pairKey]);
  useEffect(() => {
    history.current = emptyHistory();
    setValueSubject(characterName);
    trackOnce("sheet_view", `sheet_view:${sheet.id}`);
  }, [sheet.id]); // eslint-disable-line react-hooks/exhaustive-deps -- history and the view count start again for each sheet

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
    [sheet.id, cardTab, lang, t, showCard],
  );

  // ---- undo and redo
  const step = useCallback(
    (undo: boolean) => {
      if (writeGuardActive()) return;
      flushPendingEdits();
      const current = listSheets().find((s) => s.id === sheet.id);
      if (!current) return;
      const out = takeStep(history.current, current, undo);
      if (!out.step) {
        showToast(t(undo ? "toast.nothingUndo" : "toast.nothingRedo"));
        return;
      }
      history.current = out.lists;
      if (out.outcome?.sheet) commit(out.outcome);
      showToast(t(undo ? "toast.undone" : "toast.redone"));
      const show = lineToShow(out.step, undo);
      if (show?.lineId) showCard(show.cardId, show.lineId);
    },
    [sheet.id, t, showCard],
  );

  // ---- pick mode
  const cardsOf = (tab: CardTab) => cardsOfTab(listSheets().find((s) => s.id === sheet.id) ?? sheet, tab);
  const startPick = useCallback(
    (move: PageMove & { text: string }) => {
      const order = orders.current[cardTab];
      const last = lastPlaced.current;
      setPick({ move, selected: last && order.includes(last) ? last : order[0] ?? null });
      setPalette((p) => ({ ...p, open: false, insertCard: null }));
      openSection("cards");
    },
    [cardTab, openSection],
  );
  const place = (target: string | null, pin: boolean) => {
    if (!pick) return;
    const cardId = target && cardsOf(cardTab).some((c) => c.id === target) ? target : undefined;
    setPick(null);
    addMoveToCard(pick.move, { cardId, pin });
  };
  const badges = useMemo(() => pickBadges(orders.current[cardTab]), [cardTab, orderTick]); // eslint-disable-line react-hooks/exhaustive-deps -- the orders live in a ref; `orderTick` marks their change
  const pickView = pick ? { badges, selectedId: pick.selected } : null;
  const onReadingOrder = useCallback((tab: CardTab, ids: string[]) => {
    const before = orders.current[tab];
    if (before.length === ids.length && before.every((x, i) => x === ids[i])) return;
    orders.current = { ...orders.current, [tab]: ids };
    setOrderTick((n) => n + 1);
  }, []);
  const targetBoxes = (): TargetBox[] => {
    const pane = rootEl?.querySelector(`[data-testid="sheet-pane-${cardTab}"]`);
    return orders.current[cardTab].slice(0, PICK_KEYS.length).flatMap((id) => {
      const el = pane?.querySelector<HTMLElement>(`[data-card-id="${id}"]`);
      if (!el) return [];
      const r = el.getBoundingClientRect();
      return [{ id, left: r.left, top: r.top, width: r.width, height: r.height }];
    });
  };
  // With a mouse any press ends pick mode; touch and pen place into the tapped card.
  useEffect(() => {
    if (!pick) return;
    let down: { x: number; y: number; id: string | null } | null = null;
    const onDown = (e: PointerEvent) => {
      if ((e.target as HTMLElement | null)?.closest?.("[data-pick-banner]")) return;
      if (e.pointerType === "mouse") {
        setPick(null);
        return;
      }
      const el = (e.target as HTMLElement | null)?.closest?.<HTMLElement>("[data-card-id]");
      down = { x: e.clientX, y: e.clientY, id: el?.getAttribute("data-card-id") ?? null };
    };
    const onUp = (e: PointerEvent) => {
      if (!down || e.pointerType === "mouse") return;
      const moved = Math.hypot(e.clientX - down.x, e.clientY - down.y);
      if (moved <= 10 && down.id) place(down.id, false);
      down = null;
    };
    window.addEventListener("pointerdown", onDown, true);
    window.addEventListener("pointerup", onUp, true);
    return () => {
      window.removeEventListener("pointerdown", onDown, true);
      window.removeEventListener("pointerup", onUp, true);
    };
  });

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
  const honoured = useRef<Record<string, boolean>>({});
  useEffect(() => {
    const q = new URLSearchParams(search);
    if (q.get("notes") !== null && !honoured.current[`notes:${sheet.id}`]) {
      honoured.current[`notes:${sheet.id}`] = true;
      openSection("notes");
      scrollWhenThere(() => document.getElementById("notes"), 20);
    }
    const cardLabel = q.get("card");
    const cardId = q.get("cardId");
    if (cardLabel || cardId) {
      const all = (listSheets().find((s) => s.id === sheet.id)?.cards ?? []).filter((c) => !c.isAux);
      const found = cardId
        ? all.find((c) => c.id === cardId)
        : all.find((c) => c.label === cardLabel && c.tab !== "moves") ?? all.find((c) => c.label === cardLabel);
      if (found) {
        window.dispatchEvent(new CustomEvent(OPEN_CARD_EVENT, { detail: { cardId: found.id } }));
        showCard(found.id);
      }
    }
    if (q.get("cards") !== null) {
      openSection("cards");
      q.delete("cards");
      navigate(`/sheet?${q.toString()}${hash}`, { replace: true });
      scrollWhenThere(() => rootEl?.querySelector<HTMLElement>('[data-section="cards"]') ?? null, 20);
    }
  }, [search, sheet.id]); // eslint-disable-line react-hooks/exhaustive-deps -- the address is read again only when it or the sheet changes
  useEffect(() => {
    const onHash = () => {
      if (window.location.hash === "#clips") openSection("clip");
    };
    onHash();
    window.addEventListener("hashchange", onHash);
    return () => window.removeEventListener("hashchange", onHash);
  }, [openSection]);

  // ---- window events of the other pages' parts
  useEffect(() => {
    const onFind = (e: Event) => {
      const d = (e as CustomEvent).detail as { name?: string } | undefined;
      setPalette((p) => ({ open: true, nonce: p.nonce, request: d?.name ? { nonce: Date.now(), name: d.name } : p.request }));
    };
    const onOpenOpp = (e: Event) => {
      const id = (e as CustomEvent).detail?.sheetId;
      if (typeof id !== "string" || !id) return;
      e.preventDefault();
      if (role === "your") navigate(sheetHref(yourSheet.id, id, "your"));
      else navigate(`/sheet?id=${encodeURIComponent(id)}`);
    };
    const onOpenCard = (e: Event) => {
      const d = (e as CustomEvent).detail as { cardId?: string; lineId?: string } | undefined;
      if (d?.cardId) return showCard(d.cardId);
      if (!d?.lineId) return;
      let tries = 0;
      const look = () => {
        const card = (listSheets().find((s) => s.id === sheet.id)?.cards ?? []).find((c) => (c.lines ?? []).some((l) => l.id === d.lineId));
        if (card) showCard(card.id, d.lineId);
        else if (++tries < 10) setTimeout(look, 60);
      };
      look();
    };
    window.addEventListener(FIND_MOVE_EVENT, onFind);
    window.addEventListener(OPEN_OPP_EVENT, onOpenOpp);
    window.addEventListener(OPEN_CARD_EVENT, onOpenCard);
    return () => {
      window.removeEventListener(FIND_MOVE_EVENT, onFind);
      window.removeEventListener(OPEN_OPP_EVENT, onOpenOpp);
      window.removeEventListener(OPEN_CARD_EVENT, onOpenCard);
    };
  }, [role, yourSheet.id, sheet.id, navigate, showCard]);

  // ---- keys
  const modalOpen = () => !!document.querySelector("[data-trvl-keymodal]") || picker !== null;
  usePageKeys({
    pickActive: pick !== null,
    modalOpen,
    pick: {
      cancel: () => setPick(null),
      switchTab: () => {
        const next: CardTab = cardTab === "plan" ? "moves" : "plan";
        setCardTab(next);
        setPick((p) => (p ? { ...p, selected: orders.current[next][0] ?? null } : p));
      },
      arrow: (dir) => setPick((p) => (p ? { ...p, selected: moveSelection(targetBoxes(), p.selected, dir) } : p)),
      enter: (shift) => place(pick?.selected ?? null, shift),
      badge: (key, shift) => {
        if (key === WATCH_KEY) return place(null, shift);
        const id = [...badges.entries()].find(([, k]) => k === key)?.[0];
        if (id) place(id, shift);
      },
    },
    find: (reset) => setPalette((p) => ({ open: true, nonce: reset ? p.nonce + 1 : p.nonce, request: reset ? null : p.request })),
    newCard: () => {
      const id = cardOps(sheet.id, history).addCard("", cardTab);
      if (id) {
        openSection("cards");
        setFocusCardId(id);
      }
    },
    chooseOpponent: () => {
      setPick(null);
      setPicker("opponent");
    },
    undo: () => step(true),
    redo: () => step(false),
    toggleHelp: () => setHelp((v) => !v),
    jump: (end) => window.scrollTo({ top: end ? document.documentElement.scrollHeight : 0 }),
  });
  useEscape(help, () => {
    setHelp(false);
    return true;
  }, 800);

  const openInsert = useCallback((cardId: string) => setPalette((p) => ({ ...p, open: true, insertCard: cardId })), []);
  const api: SheetPageApi = useMemo(
    () => ({ game, role, yourSheet, oppSheet, sheet, characterName, moves, cardTab, root: rootEl, addMoveToCard, openSection, showCard: (id: string) => showCard(id), openInsert }),
    [game, role, yourSheet, oppSheet, sheet, characterName, moves, cardTab, rootEl, addMoveToCard, openSection, showCard, openInsert],
  );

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
    <SheetPageContext.Provider value={api}>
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
              <button type="button" className="sp-tool" onClick={() => setPick(null)}>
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
              onClick={() => setPalette((p) => ({ ...p, open: !p.open, insertCard: null }))}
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
            onClose={() => setPalette((p) => ({ ...p, open: false, insertCard: null }))}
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

/** Looks for an element every 60 ms, a few times, and scrolls it to the middle. */
function scrollWhenThere(find: () => HTMLElement | null, tries: number): void {
  let n = 0;
  const look = () => {
    const el = find();
    if (el) el.scrollIntoView({ block: "center" });
    else if (++n < tries) setTimeout(look, 60);
  };
  look();
}
