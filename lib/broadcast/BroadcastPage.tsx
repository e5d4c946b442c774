// The broadcast page: the matchup sheet on a 1920 × 1080 stage for streaming software to capture,
// with empty areas for the game picture and the chat, a floating layout toolbar, and the sheet
// page itself in an overlay (key A) for full editing.
import { useCallback, useEffect, useMemo, useRef, useState, type CSSProperties, type DragEvent, type MutableRefObject } from "react";
import { Link, useLocation, useNavigate } from "react-router";
import { currentGameId } from "../game/gameBuild";
import { characterIdByName } from "../framedata/framedata";
import { useCharacterMoves, useRoster } from "../framedata/useMoves";
import { MovePalette } from "../framedata/MovePalette";
import { CharacterPicker, type PickResult } from "../characters/CharacterPicker";
import { characterDisplay, playerSide } from "../characters/localCharacters";
import { resolvePair, type ResolvedPair } from "../sheets/pair";
import { WATCH_LABEL } from "../sheets/catalogue";
import { addCardWithMove } from "../sheets/operations";
import { onStoredSheet } from "../sheets/sheetStore";
import type { SheetRole } from "../sheets/seeding";
import { recordLastMatchup, writeGuardActive } from "../store/localStore";
import { listCharacters, listSheets, type Card, type Sheet } from "../store/sheets";
import { useStoredSheets } from "../store/hooks";
import { carriesMove, endRowDrag, readMoveDrag, readRowDrag } from "../framedata/dragPayload";
import { useScanFlash } from "../scan/scanFlash";
import { useLang, useT } from "../texts/useTexts";
import { CardView } from "../sheetpage/cardview/CardView";
import { titleCandidates } from "../sheetpage/grid/CardGrid";
import { cardOps } from "../sheetpage/grid/cardOps";
import { emptyHistory, type UndoLists } from "../sheetpage/undoHistory";
import { MatchupNotesSlot, QuickCheckSlot } from "../sheetpage/focus/slots";
import { cardsOfTab, pairHref, pairRequestOf } from "../sheetpage/sheetQuery";
import { englishName, lastChars, openPickedSheet, swapSides } from "../sheetpage/pairActions";
import { cardLabelOf } from "../sheetpage/moveText";
import { readLayout, stageFit, stageGeometry, writeLayout, type BroadcastLayout } from "./layout";
import { BroadcastToolbar } from "./BroadcastToolbar";
import { box, CommentArea, GameArea } from "./StageAreas";
import { applyEntrySize, applyExitSize } from "./windowSize";
import "../sheetpage/sheetpage.css";
import "./broadcast.css";


/** The sheet's cards as the right column lists them: the plan cards, then the move cards. */
export const broadcastCards = (sheet: Sheet): Card[] => [...cardsOfTab(sheet, "plan"), ...cardsOfTab(sheet, "moves")];

/** The window's inner size, followed as it changes. */
function useWindowSize(): { w: number; h: number } {
  const read = () => ({ w: window.innerWidth, h: window.innerHeight });
  const [size, setSize] = useState(read);
  useEffect(() => {
    const on = () => setSize(read());
    window.addEventListener("resize", on);
    return () => window.removeEventListener("resize", on);
  }, []);
  return size;
}

export function BroadcastPage() {
  const t = useT();
  const { search } = useLocation();
  const req = useMemo(() => pairRequestOf(search), [search]);
  const sheets = useStoredSheets();
  const [ready, setReady] = useState(false);
  useEffect(() => setReady(true), []);
  // The window takes the capture size on entry and the other pages' size on leaving.
  useEffect(() => {
    void applyEntrySize();
    return () => void applyExitSize();
  }, []);
  const pair: ResolvedPair | null = useMemo(() => (ready ? resolvePair(req, sheets, lastChars()) : null), [ready, req, sheets]);

  if (!pair) return <main className="bc-page" data-testid="broadcast-loading" />;
  if (pair.notFound || !pair.oppSheet || !pair.yourSheet) {
    return (
      <main className="bc-page bc-missing" data-testid="broadcast-not-found">
        <h1 className="bc-missing-title">{t("sheet.notFound")}</h1>
        <Link to="/characters">{t("sheet.backToList")}</Link>
      </main>
    );
  }
  return <BroadcastStage yourSheet={pair.yourSheet} oppSheet={pair.oppSheet} role={pair.activeRole} search={search} />;
}

interface StageProps {
  yourSheet: Sheet;
  oppSheet: Sheet;
  role: SheetRole;
  search: string;
}

function BroadcastStage({ yourSheet, oppSheet, role, search }: StageProps) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const navigate = useNavigate();
  const sheet = role === "your" ? yourSheet : oppSheet;
  const [layout, setLayoutState] = useState<BroadcastLayout>(readLayout);
  const [editing, setEditing] = useState(false);
  const [palette, setPalette] = useState(false);
  const [picker, setPicker] = useState<SheetRole | null>(null);
  const history = useRef<UndoLists>(emptyHistory());
  const win = useWindowSize();
  const fit = stageFit(win.w, win.h);
  const geo = stageGeometry(layout);

  const characterName = englishName(sheet.characterId);
  const roster = useRoster();
  const rosterId = useMemo(() => (roster && characterName ? characterIdByName(characterName) : null), [roster, characterName]);
  const moves = useCharacterMoves(rosterId);

  useEffect(() => {
    if (yourSheet.id !== oppSheet.id) recordLastMatchup({ your: yourSheet.id, opp: oppSheet.id, tab: role });
    else recordLastMatchup({ id: sheet.id });
    history.current = emptyHistory();
  }, [yourSheet.id, oppSheet.id, role, sheet.id]);

  // Every toolbar change is kept at once.
  const setLayout = useCallback((next: BroadcastLayout) => {
    setLayoutState(next);
    writeLayout(next);
  }, []);

  const closeEditing = useCallback(() => {
    setEditing(false);
    // The overlay's page wrote to the store; this page reads it again from the start.
    window.location.reload();
  }, []);
  const toggleEditing = useCallback(() => {
    if (editing) closeEditing();
    else {
      setPalette(false);
      setEditing(true);
    }
  }, [editing, closeEditing]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "a" && e.key !== "A") return;
      if (e.ctrlKey || e.metaKey || e.altKey || e.isComposing || e.repeat) return;
      const el = e.target as HTMLElement | null;
      if (el?.closest?.("input, textarea, select, [contenteditable=''], [contenteditable='true']")) return;
      if (picker || document.querySelector("[data-trvl-keymodal]")) return;
      e.preventDefault();
      toggleEditing();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [toggleEditing, picker]);

  const pairQuery = search.startsWith("?") ? search : search ? `?${search}` : "";
  const normalHref = `/sheet${pairQuery}`;
  const bothSheets = yourSheet.id !== oppSheet.id;

  const switchRole = (r: SheetRole) => {
    if (r === role || !bothSheets) return;
    navigate(pairHref("broadcast", yourSheet.id, oppSheet.id, r), { replace: true });
  };
  const onSwap = () => {
    if (!bothSheets) return;
    navigate(swapSides("broadcast", yourSheet, oppSheet, role), { replace: true });
  };
  const onPicked = async (result: PickResult) => {
    const forRole = picker ?? "opponent";
    setPicker(null);
    navigate(await openPickedSheet("broadcast", game, result, forRole, { yourSheet, oppSheet, role }));
  };

  const stageStyle = {
    transform: `translate(${fit.left}px, ${fit.top}px) scale(${fit.scale})`,
    "--bc-text": String(layout.textScale),
  } as CSSProperties;

  return (
    <main className={`bc-page${game === "sf6" ? " is-sf6" : ""}`} data-testid="broadcast-page" data-role={role}>
      <div className="bc-stage" data-testid="bc-stage" data-scale={fit.scale.toFixed(4)} style={stageStyle}>
        <section className="bc-header" data-testid="bc-header" style={box(geo.header)}>
          <div className="bc-header-top">
            <div className="bc-mark" style={{ flexGrow: geo.markWeight }} data-testid="bc-mark">
              <img src="/logo.svg" width={56} height={56} alt="" />
              <div>
                <h1 className="bc-mark-name">TORAVEL</h1>
                <div className="bc-mark-tag">{t(game === "sf6" ? "bc.tagSf6" : "bc.tagT8")}</div>
              </div>
            </div>
            {geo.vsWeight !== null ? (
              <div className="bc-vs-wrap" style={{ flexGrow: geo.vsWeight }}>
                <VersusHeader yourSheet={yourSheet} oppSheet={oppSheet} role={role} onSide={switchRole} onPick={setPicker} onSwap={bothSheets ? onSwap : null} />
              </div>
            ) : null}
          </div>
          <div className="bc-header-row" data-testid="bc-header-row">
            {geo.columns.map((c) => (
              <div key={c.kind} className={`bc-col bc-col-${c.kind}`} data-testid={`bc-col-${c.kind}`} style={{ flexGrow: c.weight }}>
                <div className="bc-scaled">
                  {c.kind === "qc" ? <QuickCheckSlot sheetId={sheet.id} role={role} /> : c.kind === "notes" ? <MatchupNotesSlot sheetId={sheet.id} /> : null}
                </div>
              </div>
            ))}
          </div>
        </section>

        <GameArea rect={geo.game} normalHref={normalHref} onEdit={toggleEditing} />

        {geo.cards ? (
          <section className="bc-cards" data-testid="bc-cards" style={box(geo.cards)}>
            <CardsColumn sheet={sheet} role={role} moves={moves} characterName={characterName} hidden={layout.hiddenCards} history={history} />
          </section>
        ) : null}

        {geo.comment ? <CommentArea rect={geo.comment} /> : null}
      </div>

      {!editing ? (
        <BroadcastToolbar
          layout={layout}
          onLayout={setLayout}
          cards={broadcastCards(sheet).map((c) => ({ id: c.id, label: c.label ? cardLabelOf(c.label, lang, t) : t("bc.untitledCard") }))}
          normalHref={normalHref}
          onEdit={toggleEditing}
          onObsSize={() => void applyEntrySize()}
          startTop={fit.top + geo.header.h * fit.scale + 16}
        />
      ) : null}

      {moves && !editing && !picker ? (
        <button type="button" className={`bc-search-tab${palette ? " is-open" : ""}`} data-testid="bc-search-tab" onClick={() => setPalette((v) => !v)}>
          {palette ? t("bc.close") : t("bc.moveSearch")}
        </button>
      ) : null}
      {moves && !editing ? (
        <MovePalette
          moves={moves}
          charName={characterDisplay(sheet.characterId, lang)}
          charKey={rosterId ?? ""}
          open={palette}
          onClose={() => setPalette(false)}
        />
      ) : null}

      {picker ? (
        <CharacterPicker
          role={picker}
          side={game === "sf6" ? undefined : (picker === "your") === (playerSide() === "1P") ? "left" : "right"}
          characters={listCharacters()}
          sheets={listSheets()}
          onPick={(r) => void onPicked(r)}
          onClose={() => setPicker(null)}
        />
      ) : null}

      {editing ? (
        <div className="bc-overlay" data-testid="bc-overlay">
          <div className="bc-overlay-bar">
            <div>
              <strong>{t("bc.workspaceTitle")}</strong>
              <span className="bc-overlay-sub">{t("bc.workspaceSub")}</span>
            </div>
            <button type="button" className="bc-btn bc-btn-primary" data-testid="bc-overlay-back" onClick={closeEditing}>
              {t("bc.backToBroadcast")}
            </button>
          </div>
          <iframe className="bc-overlay-frame" title={t("bc.workspaceTitle")} src={normalHref} data-testid="bc-overlay-frame" />
        </div>
      ) : null}
    </main>
  );
}


interface VersusProps {
  yourSheet: Sheet;
  oppSheet: Sheet;
  role: SheetRole;
  onSide: (r: SheetRole) => void;
  onPick: (r: SheetRole) => void;
  onSwap: (() => void) | null;
}

/** Both characters with their captions; the active side is marked, a name opens the picker. */
function VersusHeader({ yourSheet, oppSheet, role, onSide, onPick, onSwap }: VersusProps) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const side = playerSide();
  const [flash, setFlash] = useState(0);
  useScanFlash("broadcast-versus", () => setFlash((n) => n + 1));
  useEffect(() => {
    if (!flash) return;
    const id = setTimeout(() => setFlash(0), 2900);
    return () => clearTimeout(id);
  }, [flash]);
  const pickLabel = (r: SheetRole) => t(r === "your" ? "sheetpage.pickYour" : "sheetpage.pickOpp");
  const sideOf = (r: SheetRole) => (r === "your" ? side : side === "1P" ? "2P" : "1P");
  const boxOf = (r: SheetRole) => {
    const s = r === "your" ? yourSheet : oppSheet;
    const on = role === r;
    return (
      <div
        className={`bc-side bc-side-${r}${on ? " is-on" : ""}`}
        data-testid={`bc-side-${r}`}
        data-active={on ? "true" : "false"}
        onClick={() => onSide(r)}
      >
        <div className="bc-side-caption">
          <span>{t(r === "your" ? "bc.yourCaption" : "bc.oppCaption")}</span>
          {game !== "sf6" ? <span className="bc-pside">{sideOf(r)}</span> : null}
        </div>
        <button
          type="button"
          className="bc-side-name"
          data-testid={`bc-pick-${r}`}
          title={pickLabel(r)}
          aria-label={`${pickLabel(r)}: ${characterDisplay(s.characterId, lang)}`}
          onClick={(e) => {
            e.stopPropagation();
            onPick(r);
          }}
        >
          {characterDisplay(s.characterId, lang)}
        </button>
        {/* The keyboard's way to show a side; the box around it is the pointer's (a box holding the name button cannot be a button too). */}
        <button
          type="button"
          className={`bc-side-mark${on ? " is-on" : ""}`}
          data-testid={`bc-mark-${r}`}
          aria-pressed={on}
          onClick={(e) => {
            e.stopPropagation();
            onSide(r);
          }}
        >
          {on ? t("bc.showing") : t(r === "your" ? "sheetpage.yourSide" : "sheetpage.oppSide")}
        </button>
      </div>
    );
  };
  return (
    <div className={`bc-vs${flash ? " is-flash" : ""}`} data-testid="bc-vs" key={flash ? `f${flash}` : "still"}>
      {boxOf("your")}
      <div className="bc-vs-mid">
        <span className="bc-vs-word">VS</span>
        {onSwap ? (
          <button type="button" className="bc-btn bc-swap" data-testid="bc-swap" onClick={onSwap}>
            {t("bc.swap")}
          </button>
        ) : null}
      </div>
      {boxOf("opponent")}
    </div>
  );
}

interface CardsProps {
  sheet: Sheet;
  role: SheetRole;
  moves: ReturnType<typeof useCharacterMoves>;
  characterName: string;
  hidden: readonly string[];
  history: MutableRefObject<UndoLists>;
}

/** The right column: the sheet's shown cards as the sheet's own card editors. */
function CardsColumn({ sheet, role, moves, characterName, hidden, history }: CardsProps) {
  const t = useT();
  const ops = useMemo(() => cardOps(sheet.id, history), [sheet.id, history]);
  const moveById = useMemo(() => new Map((moves ?? []).map((m) => [m.id, m] as const)), [moves]);
  const moveLabels = useMemo(() => cardsOfTab(sheet, "moves").map((c) => String(c.label ?? "")).filter(Boolean), [sheet]);
  const planTitles = useMemo(() => titleCandidates("plan", characterName, moveLabels), [characterName, moveLabels]);
  const moveTitles = useMemo(() => titleCandidates("moves", characterName, moveLabels), [characterName, moveLabels]);
  const [over, setOver] = useState(false);
  const [focusId, setFocusId] = useState<string | null>(null);
  const shown = broadcastCards(sheet).filter((c) => !hidden.includes(c.id));

  const onDrop = (e: DragEvent) => {
    setOver(false);
    const row = readRowDrag(e.dataTransfer);
    endRowDrag();
    if (writeGuardActive()) return;
    if (row) {
      e.preventDefault();
      ops.addCardFromRow(WATCH_LABEL, row.cardId, row.lineId, "moves");
      return;
    }
    const move = readMoveDrag(e.dataTransfer);
    if (!move) return;
    e.preventDefault();
    onStoredSheet(sheet.id, (s) => addCardWithMove(s, WATCH_LABEL, { moveRef: move.id, text: move.text, cmd: move.cmd }, "moves"));
  };
  const add = () => {
    const id = ops.addCard("", "plan");
    if (id) setFocusId(id);
  };

  return (
    <div className="bc-cards-inner bc-scaled">
      <div
        className={`bc-cards-head${over ? " is-over" : ""}`}
        data-testid="bc-cards-head"
        onDragOver={(e) => {
          if (!carriesMove(e.dataTransfer)) return;
          e.preventDefault();
          e.dataTransfer.dropEffect = "copy";
          if (!over) setOver(true);
        }}
        onDragLeave={() => setOver(false)}
        onDrop={onDrop}
      >
        <h2>{t("bc.cardsTitle")}</h2>
        <button type="button" className="bc-btn" data-testid="bc-add-card" title={t("bc.addCardTip")} onClick={add}>
          {t("bc.addCard")}
        </button>
      </div>
      <div className="bc-card-list" data-testid="bc-card-list">
        {shown.map((card) => {
          const tab = card.tab === "moves" ? "moves" : "plan";
          return (
            <div key={card.id} className="bc-card" data-testid="bc-card" data-card-id={card.id}>
              <CardView
                card={card}
                tab={tab}
                ops={ops}
                moveById={moveById}
                moves={moves}
                titleCandidates={tab === "moves" ? moveTitles : planTitles}
                side={role === "your" ? "your" : "opp"}
                focusTitle={focusId === card.id}
              />
            </div>
          );
        })}
      </div>
    </div>
  );
}
