// The match editor: records a match by hand or edits a stored one, with the save rules of the
// statistics module, the overwrite and discard confirms and a keyboard cursor over its controls.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { trackEvent } from "../telemetry/analytics";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { useModal } from "../frame/useModal";
import { isMacLike } from "../frame/notices";
import { showToast } from "../frame/toast";
import { currentGameId } from "../game/gameBuild";
import { deleteMatchLog, linkRecentMatch, listMatchLogs, upsertMatchLog } from "../matchlog/matchLogStore";
import { playerReadState } from "../matchlog/playerReadSession";
import { isLocalNoteKey } from "../matchlog/playerRead";
import {
  applyEdit,
  cleanOpponentName,
  cutChars,
  foldOpponentName,
  gamesByHandFor,
  gamesToSave,
  isMatchComplete,
  localDateKey,
  matchResult,
  opponentNameOptions,
  resultLater,
  sameGames,
} from "../matchlog/stats";
import { groupDefKey, groupHintKey, groupNameKey, TAG_GROUPS, tagHintKey, tagLabelKey, tagTable } from "../matchlog/tags";
import { MEMO_MAX, OPP_NAME_MAX, type GameResult, type MatchLog, type PlayerSide } from "../matchlog/types";
import { makeId, readSettings } from "../store/localStore";
import { listCharacters, listSheets } from "../store/sheets";
import { fill, ordinal } from "../texts/texts";
import { HowToButton } from "../frame/HowToButton";
import { useLang, useT } from "../texts/useTexts";
import { characterDisplay, localGame } from "../characters/localCharacters";
import { dateTimeText } from "./format";
import { CharacterPicker, pickedCharacterId } from "../characters/CharacterPicker";

export type EditorTarget =
  | { kind: "new"; prefill?: { yourCharId?: string; oppCharId?: string; createdAt?: string } }
  | { kind: "edit"; record: MatchLog };

type Cursor = "your" | "opp" | "win" | "loss" | "memo" | "save" | `tag:${string}`;


const newestFirstByTime = (a: MatchLog, b: MatchLog) => (a.createdAt < b.createdAt ? 1 : a.createdAt > b.createdAt ? -1 : 0);

function shownGamesOf(r: MatchLog): GameResult[] {
  if (Array.isArray(r.games) && r.games.length > 0) return r.games.slice();
  return r.result ? [r.result] : [];
}

/** The name a new record starts with: in Street Fighter 6 the found player of this opponent with a local key. */
function initialNewName(oppCharId: string | undefined): string {
  if (currentGameId() !== "sf6" || !oppCharId) return "";
  const s = playerReadState();
  return s && s.status === "found" && s.oppCharId === oppCharId && isLocalNoteKey(s.noteKey) ? s.name : "";
}

const sameSet = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x) => b.includes(x));

export function MatchEditor({
  target,
  records,
  pageOppCharId,
  onClose,
}: {
  target: EditorTarget;
  records: readonly MatchLog[];
  pageOppCharId?: string;
  onClose: () => void;
}) {
  const t = useT();
  const lang = useLang();
  const sf6 = currentGameId() === "sf6";
  const editing = target.kind === "edit" ? target.record : null;
  const init = useMemo(() => {
    if (editing) {
      return {
        your: editing.yourCharId,
        opp: editing.oppCharId,
        side: (editing.pSide ?? "1P") as PlayerSide,
        games: shownGamesOf(editing),
        tags: editing.tags?.slice() ?? [],
        memo: editing.memo ?? "",
        name: editing.oppName ?? "",
      };
    }
    const pre = target.kind === "new" ? target.prefill ?? {} : {};
    const newest = records.slice().sort(newestFirstByTime)[0];
    const opp = pre.oppCharId ?? pageOppCharId;
    return {
      your: pre.yourCharId ?? newest?.yourCharId,
      opp,
      side: (readSettings().pSide === "2P" ? "2P" : "1P") as PlayerSide,
      games: [] as GameResult[],
      tags: [] as string[],
      memo: "",
      name: initialNewName(opp),
    };
    // The dialog starts from what was there when it opened.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the dialog starts from what was there when it opened
  }, []);

  const [yourCharId, setYour] = useState<string | undefined>(init.your);
  const [oppCharId, setOpp] = useState<string | undefined>(init.opp);
  const [pSide, setSide] = useState<PlayerSide>(init.side);
  const [games, setGames] = useState<GameResult[]>(init.games);
  const [tags, setTags] = useState<string[]>(init.tags);
  const [memo, setMemo] = useState(init.memo);
  const [oppName, setOppName] = useState(init.name);
  const [nameField, setNameField] = useState<string | null>(null);
  const [picking, setPicking] = useState<"your" | "opponent" | null>(null);
  const [confirm, setConfirm] = useState<"overwrite" | "discard" | "delete" | null>(null);
  const [cursor, setCursor] = useState<Cursor | null>(null);
  const [hoverTag, setHoverTag] = useState<string | null>(null);
  const [hoverSave, setHoverSave] = useState(false);
  const refs = useRef(new Map<string, HTMLElement>());
  const reg = (key: string) => (el: HTMLElement | null) => {
    if (el) refs.current.set(key, el);
    else refs.current.delete(key);
  };

  const chars = listCharacters();
  const stored = editing ? listMatchLogs().find((r) => r.id === editing.id) ?? editing : null;
  const mayWait = stored ? resultLater(stored) : false;
  const canSave = !!oppCharId && (games.length > 0 || mayWait);
  const tagDefs = tagTable(sf6 ? "sf6" : "tekken8");

  const changed = editing
    ? memo.trim() !== (editing.memo ?? "").trim() ||
      !sameGames(games, init.games) ||
      !sameSet(tags, editing.tags ?? []) ||
      oppCharId !== editing.oppCharId ||
      yourCharId !== editing.yourCharId ||
      pSide !== (editing.pSide ?? "1P") ||
      (cleanOpponentName(oppName) ?? "") !== (cleanOpponentName(editing.oppName) ?? "")
    : games.length > 0 || memo.trim() !== "" || tags.length > 0 || oppName !== init.name;

  useEffect(() => {
    if (!changed) return;
    const onBefore = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onBefore);
    return () => window.removeEventListener("beforeunload", onBefore);
  }, [changed]);

  // The cursor is the focused control.
  useLayoutEffect(() => {
    if (cursor) refs.current.get(cursor)?.focus();
  }, [cursor]);

  const complete = isMatchComplete(games);
  const wasComplete = useRef(complete);
  useEffect(() => {
    if (complete && !wasComplete.current && tagDefs.length) setCursor(`tag:${tagDefs[0].id}`);
    wasComplete.current = complete;
  }, [complete, tagDefs]);
  const lastOpp = useRef(oppCharId);
  useEffect(() => {
    if (lastOpp.current !== oppCharId) setCursor(oppCharId ? "win" : "opp");
    lastOpp.current = oppCharId;
  }, [oppCharId]);

  const requestClose = useCallback(() => {
    if (changed) setConfirm("discard");
    else onClose();
  }, [changed, onClose]);
  const modal = useModal({
    onEscape: () => {
      requestClose();
      return true;
    },
    escapeActive: confirm === null && picking === null,
    priority: 500,
  });

  const doSave = () => {
    const gameId = localGame().id;
    if (!gameId || !oppCharId) return;
    const fresh = editing ? listMatchLogs().find((r) => r.id === editing.id) ?? null : null;
    const toSave = editing ? gamesToSave(init.games, games, fresh) : games.slice();
    const result = matchResult(toSave);
    if (!result && !(fresh && resultLater(fresh))) return;
    const id = editing?.id ?? makeId("mlog");
    const base: MatchLog = fresh ?? ({ id, oppCharId, gameId, source: "manual", createdAt: "" } as MatchLog);
    const createdAt = fresh?.createdAt || (target.kind === "new" ? target.prefill?.createdAt : undefined) || new Date().toISOString();
    const record = applyEdit(base, {
      id,
      gameId,
      yourCharId: yourCharId || undefined,
      oppCharId,
      result: result ?? undefined,
      games: toSave.length ? toSave : undefined,
      gamesByHand: gamesByHandFor(fresh, toSave),
      tags: tags.length ? tags.slice() : undefined,
      memo: memo.trim() ? cutChars(memo, MEMO_MAX) : undefined,
      oppName: cleanOpponentName(oppName),
      pSide: sf6 ? "1P" : pSide,
      source: fresh && fresh.gamesFromImport === true ? fresh.source : "manual",
      createdAt,
    });
    upsertMatchLog(record);
    if (!editing) {
      linkRecentMatch(oppCharId, id);
      trackEvent("match_log_created", { source: "log" });
    }
    onClose();
    showToast(t(editing ? "toast.logUpdated" : "log.saved"));
  };

  const save = () => {
    if (!canSave) return;
    if (editing && changed) setConfirm("overwrite");
    else doSave();
  };

  const addGame = (g: GameResult) => setGames((list) => [...list, g]);
  const setGameAt = (i: number, g: GameResult) =>
    setGames((list) => (i < list.length ? list.map((x, j) => (j === i ? g : x)) : [...list, g]));
  const undoGame = () => setGames((list) => list.slice(0, -1));

  // Characters in heading order: the opponent first for 2P in the TEKKEN 8 build.
  const oppFirst = !sf6 && pSide === "2P";
  const leftKey: Cursor = oppFirst ? "opp" : "your";
  const rightKey: Cursor = oppFirst ? "your" : "opp";

  const tagRows = (): string[][] => {
    const items = tagDefs
      .map((d) => ({ id: d.id, el: refs.current.get(`tag:${d.id}`) }))
      .filter((x): x is { id: string; el: HTMLElement } => !!x.el)
      .map((x) => {
        const r = x.el.getBoundingClientRect();
        return { id: x.id, cx: r.left + r.width / 2, cy: r.top + r.height / 2 };
      });
    const rows: { cy: number; items: typeof items }[] = [];
    for (const it of items) {
      const row = rows.find((r) => Math.abs(r.cy - it.cy) <= 12);
      if (row) row.items.push(it);
      else rows.push({ cy: it.cy, items: [it] });
    }
    rows.sort((a, b) => a.cy - b.cy);
    for (const r of rows) r.items.sort((a, b) => a.cx - b.cx);
    return rows.map((r) => r.items.map((i) => i.id));
  };
  const centreX = (id: string) => {
    const r = refs.current.get(`tag:${id}`)?.getBoundingClientRect();
    return r ? r.left + r.width / 2 : 0;
  };

  const moveCursor = (key: string, from: Cursor): Cursor | null => {
    if (from === "win") return key === "ArrowDown" ? "loss" : key === "ArrowLeft" ? rightKey : null;
    if (from === "loss") {
      if (key === "ArrowUp") return "win";
      if (key === "ArrowDown") return tagDefs.length ? `tag:${tagRows()[0]?.[0] ?? tagDefs[0].id}` : "memo";
      if (key === "ArrowLeft") return rightKey;
      return null;
    }
    if (from === rightKey) {
      if (key === "ArrowLeft") return leftKey;
      if (key === "ArrowRight") return "win";
    } else if (from === leftKey) {
      if (key === "ArrowRight") return rightKey;
    }
    if (from === "your" || from === "opp") return key === "ArrowDown" ? `tag:${tagRows()[0]?.[0] ?? tagDefs[0].id}` : null;
    if (from === "save") return key === "ArrowUp" ? "memo" : null;
    if (from.startsWith("tag:")) {
      const id = from.slice(4);
      const rows = tagRows();
      const ri = rows.findIndex((r) => r.includes(id));
      if (ri < 0) return null;
      const row = rows[ri];
      const ci = row.indexOf(id);
      if (key === "ArrowLeft") return ci > 0 ? `tag:${row[ci - 1]}` : null;
      if (key === "ArrowRight") return ci < row.length - 1 ? `tag:${row[ci + 1]}` : null;
      const next = key === "ArrowUp" ? ri - 1 : key === "ArrowDown" ? ri + 1 : null;
      if (next === null) return null;
      if (next < 0) return "loss";
      if (next >= rows.length) return "memo";
      const x = centreX(id);
      let best = rows[next][0];
      for (const cand of rows[next]) if (Math.abs(centreX(cand) - x) < Math.abs(centreX(best) - x)) best = cand;
      return `tag:${best}`;
    }
    return null;
  };

  // Ctrl/⌘+Enter saves wherever the focus is while the dialog owns the keys.
  const saveRef = useRef(save);
  saveRef.current = save;
  const ownsKeys = confirm === null && picking === null;
  useEffect(() => {
    if (!ownsKeys) return;
    const onKey = (e: KeyboardEvent) => {
      if (e.isComposing || e.keyCode === 229 || e.key !== "Enter" || !(isMacLike() ? e.metaKey : e.ctrlKey)) return;
      e.preventDefault();
      saveRef.current();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [ownsKeys]);

  const onKeyDown = (e: ReactKeyboardEvent) => {
    if (e.nativeEvent.isComposing || e.keyCode === 229 || confirm !== null || picking !== null) return;
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey)) return;
    const el = e.target as HTMLElement;
    if (el.dataset.field === "oppname") return;
    const from = (cursor && refs.current.get(cursor) === el ? cursor : (el.dataset.cursor as Cursor | undefined)) ?? null;
    if (!from) return;
    if (e.key === "Backspace" && (from === "win" || from === "loss")) {
      e.preventDefault();
      undoGame();
      return;
    }
    if (!e.key.startsWith("Arrow")) return;
    if (from === "memo") {
      const ta = el as HTMLTextAreaElement;
      if (e.key === "ArrowDown" && ta.selectionStart === ta.value.length && ta.selectionEnd === ta.value.length) {
        e.preventDefault();
        setCursor("save");
      } else if (e.key === "ArrowUp" && ta.selectionStart === 0 && ta.selectionEnd === 0) {
        e.preventDefault();
        const rows = tagRows();
        const lastRow = rows[rows.length - 1];
        if (lastRow) setCursor(`tag:${lastRow[0]}`);
      }
      return;
    }
    const to = moveCursor(e.key, from);
    if (to) {
      e.preventDefault();
      setCursor(to);
    }
  };

  const focusProps = (key: Cursor) => ({
    ref: reg(key),
    "data-cursor": key,
    onFocus: () => setCursor(key),
  });

  const total = useMemo(() => {
    let win = 0;
    let loss = 0;
    for (const r of records) {
      if (r.oppCharId !== oppCharId) continue;
      if (r.result === "win") win++;
      else if (r.result === "loss") loss++;
    }
    return { win, loss };
  }, [records, oppCharId]);
  const todayN = useMemo(() => {
    const today = localDateKey(new Date().toISOString());
    return records.filter((r) => localDateKey(r.createdAt) === today).length + 1;
  }, [records]);
  const nameOptions = useMemo(() => {
    const opts = opponentNameOptions(records as MatchLog[]);
    const cur = oppName.trim();
    if (cur && !opts.some((o) => foldOpponentName(o) === foldOpponentName(cur))) return [cur, ...opts];
    return opts;
  }, [records, oppName]);

  const takeName = (text: string) => {
    const clean = cleanOpponentName(text);
    if (clean) {
      const same = nameOptions.find((o) => foldOpponentName(o) === foldOpponentName(clean));
      setOppName(same ?? clean);
    }
    setNameField(null);
  };

  const result = matchResult(games);
  const charButton = (role: "your" | "opponent") => {
    const id = role === "your" ? yourCharId : oppCharId;
    const key: Cursor = role === "your" ? "your" : "opp";
    return (
      <button
        type="button"
        className="me-char"
        data-role={role}
        title={t("log.changeChar")}
        onClick={() => setPicking(role)}
        data-testid={`editor-${key}`}
        {...focusProps(key)}
      >
        <span className={role === "your" ? "me-badge me-badge-your" : "me-badge me-badge-opp"}>{t(role === "your" ? "vs.yourShort" : "vs.oppShort")}</span>
        <span className={id ? "me-char-name" : "me-char-name me-placeholder"}>{id ? characterDisplay(id, lang, chars) : t(role === "your" ? "log.pickYour" : "log.pickOpp")}</span>
      </button>
    );
  };
  const columns = Math.max(3, games.length);
  const hintTag = hoverTag ?? (cursor?.startsWith("tag:") ? cursor.slice(4) : null);

  return (
    <ModalOverlay style={{ zIndex: 9000, alignItems: "flex-start", overflowY: "auto" }} onBackdrop={requestClose} data-trvl-keymodal="match-editor">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t(editing ? "log.modalTitleEdit" : "log.modalTitle")} style={{ width: "min(720px, 100%)", margin: "24px auto", padding: 0 }}>
        <div className="me-body" onKeyDown={onKeyDown} data-testid="match-editor">
          <div className="me-head">
            <h2>{t(editing ? "log.modalTitleEdit" : "log.modalTitle")}</h2>
            <HowToButton className="me-howto" testid="editor-howto" />
            <span className="me-when" data-testid="editor-when">
              {editing ? dateTimeText(editing.createdAt, lang) : fill(t("log.todayNth"), { n: ordinal(todayN, lang) })}
            </span>
            <button type="button" className="me-close" onClick={requestClose} title={`${t("log.close")}（Esc）`} aria-label={t("log.close")} data-testid="editor-close">
              ×
            </button>
          </div>

          <div className="me-chars">
            {oppFirst ? charButton("opponent") : charButton("your")}
            <span className="me-vs">vs</span>
            {oppFirst ? charButton("your") : charButton("opponent")}
            {!sf6 ? (
              <button
                type="button"
                className="lg-btn"
                title={t("tip.swapSide")}
                data-testid="editor-swap"
                onClick={() => {
                  setSide((s) => (s === "1P" ? "2P" : "1P"));
                }}
              >
                {t("vs.your")} ⇄
              </button>
            ) : null}
            <div className="me-result">
              {result ? <span className={`lg-result lg-result-${result}`} data-testid="editor-result">{t(`log.${result}`)}</span> : null}
              {oppCharId ? <span className="lg-muted" data-testid="editor-total">{fill(t("log.totalShort"), total)}</span> : null}
            </div>
          </div>

          <div className="me-section">
            <div className="me-label">{t("log.gamesTitle")}</div>
            <div className="me-games">
              <div className="me-tap">
                <button type="button" className="me-tap-btn me-tap-win" title={t("log.tapWin")} onClick={() => addGame("win")} data-testid="editor-win" {...focusProps("win")}>
                  W <span className="me-tap-n">{games.filter((g) => g === "win").length}</span>
                </button>
                <button type="button" className="me-tap-btn me-tap-loss" title={t("log.tapLoss")} onClick={() => addGame("loss")} data-testid="editor-loss" {...focusProps("loss")}>
                  L <span className="me-tap-n">{games.filter((g) => g === "loss").length}</span>
                </button>
              </div>
              <div className="me-grid" style={{ gridTemplateColumns: `repeat(${columns}, 30px)` }} data-testid="editor-grid">
                {(["win", "loss"] as const).map((row) =>
                  Array.from({ length: columns }, (_, i) => {
                    const g = games[i];
                    const filled = g === row;
                    return (
                      <button
                        key={`${row}${i}`}
                        type="button"
                        tabIndex={-1}
                        className={filled ? `me-cell me-cell-${row}` : "me-cell"}
                        disabled={filled || i > games.length}
                        title={t("log.setGame")}
                        onClick={() => setGameAt(i, row)}
                        data-cell={`${row}-${i}`}
                      >
                        {filled ? (row === "win" ? "W" : "L") : ""}
                      </button>
                    );
                  }),
                )}
              </div>
              {games.length > 0 ? (
                <div className="me-gamebtns">
                  <button type="button" className="lg-btn" tabIndex={-1} onClick={undoGame} data-testid="editor-undo">
                    {t("log.undoGame")}
                  </button>
                  <button type="button" className="lg-btn" tabIndex={-1} onClick={() => setGames([])} data-testid="editor-reset">
                    {t("log.resetGames")}
                  </button>
                </div>
              ) : null}
            </div>
            {mayWait && games.length === 0 ? <div className="lg-notice">{t("log.resultLater")}</div> : null}
          </div>

          <div className="me-section">
            <div className="me-label">{t("log.oppName")}</div>
            <div className="lg-chips" style={{ gap: 6, alignItems: "center" }}>
              {nameOptions.map((n) => (
                <button
                  key={n}
                  type="button"
                  className="lg-tag"
                  tabIndex={-1}
                  aria-pressed={foldOpponentName(n) === foldOpponentName(oppName)}
                  onClick={() => setOppName((cur) => (foldOpponentName(cur) === foldOpponentName(n) ? "" : n))}
                  data-testid="name-chip"
                >
                  {n}
                </button>
              ))}
              {oppName ? (
                <button type="button" className="lg-btn" tabIndex={-1} title={t("log.oppNameClear")} aria-label={t("log.oppNameClear")} onClick={() => setOppName("")} data-testid="name-clear">
                  ×
                </button>
              ) : null}
              {nameField === null ? (
                <button type="button" className="lg-btn" tabIndex={-1} onClick={() => setNameField("")} data-testid="name-add">
                  ＋{nameOptions.length === 0 ? ` ${t("log.oppNameAdd")}` : ""}
                </button>
              ) : (
                <input
                  autoFocus
                  data-field="oppname"
                  data-testid="name-field"
                  maxLength={OPP_NAME_MAX}
                  value={nameField}
                  placeholder={t("log.oppNameNew")}
                  onChange={(e) => setNameField(e.target.value)}
                  onBlur={() => nameField !== null && takeName(nameField)}
                  onKeyDown={(e) => {
                    if (e.nativeEvent.isComposing) return;
                    if (e.key === "Enter" && !(e.ctrlKey || e.metaKey)) {
                      e.preventDefault();
                      takeName(nameField);
                    } else if (e.key === "Escape") {
                      e.preventDefault();
                      e.stopPropagation();
                      e.nativeEvent.stopImmediatePropagation();
                      setNameField(null);
                    }
                  }}
                  className="me-input"
                />
              )}
            </div>
          </div>

          <div className="me-section">
            <div className="me-label">{t("log.reflection")}</div>
            {TAG_GROUPS.map((g) => {
              const defs = tagDefs.filter((d) => d.group === g);
              return (
                <div key={g} className="me-group" data-group={g}>
                  <div className="me-group-head">
                    <strong>{t(groupNameKey(g))}</strong>
                    <span className="lg-muted">{t(groupDefKey(g))}</span>
                    <span className="lg-group-hint">{t(groupHintKey(g))}</span>
                  </div>
                  <div className="me-tags">
                    {defs.map((d) => (
                      <span key={d.id} style={{ display: "contents" }}>
                        {d.break ? <span className="me-break" /> : null}
                        <button
                          type="button"
                          className="lg-tag"
                          aria-pressed={tags.includes(d.id)}
                          data-tag={d.id}
                          onMouseEnter={() => setHoverTag(d.id)}
                          onMouseLeave={() => setHoverTag(null)}
                          onClick={() => setTags((list) => (list.includes(d.id) ? list.filter((x) => x !== d.id) : [...list, d.id]))}
                          {...focusProps(`tag:${d.id}`)}
                        >
                          {t(tagLabelKey(d.id))}
                        </button>
                      </span>
                    ))}
                  </div>
                </div>
              );
            })}
            <div className="me-tip" data-testid="tag-tip">{hintTag ? t(tagHintKey(hintTag)) : "\u00a0"}</div>
          </div>

          <div className="me-section">
            <div className="me-label">
              {t("log.memo")}
              <span className="lg-muted" style={{ marginLeft: "auto", fontWeight: 400 }} data-testid="memo-count">
                {[...memo].length}/{MEMO_MAX}
              </span>
            </div>
            <textarea
              rows={4}
              className="me-input me-memo"
              maxLength={MEMO_MAX}
              placeholder={t("log.memoPlaceholder")}
              value={memo}
              onChange={(e) => setMemo(e.target.value)}
              data-testid="editor-memo"
              {...focusProps("memo")}
            />
          </div>

          <div className="me-foot">
            {editing ? (
              <button type="button" className="lg-btn me-delete" onClick={() => setConfirm("delete")} data-testid="editor-delete">
                {t("logpage.delete")}
              </button>
            ) : null}
            <span className="me-need" data-testid="editor-need">{!canSave && (cursor === "save" || hoverSave) ? t("log.needBoth") : ""}</span>
            <button
              type="button"
              className="me-save"
              aria-disabled={!canSave}
              onMouseEnter={() => setHoverSave(true)}
              onMouseLeave={() => setHoverSave(false)}
              onClick={save}
              data-testid="editor-save"
              {...focusProps("save")}
            >
              {t(editing ? "log.saveEdit" : "log.save")}
            </button>
          </div>
        </div>
      </ModalPanel>
      {picking ? (
        <CharacterPicker
          role={picking}
          characters={listCharacters()}
          sheets={listSheets()}
          onClose={() => setPicking(null)}
          onPick={(pick) => {
            const id = pickedCharacterId(pick);
            if (picking === "your") setYour(id);
            else setOpp(id);
            setPicking(null);
          }}
        />
      ) : null}
      {confirm === "overwrite" ? (
        <ConfirmDialog title={t("log.overwriteTitle")} message={t("log.overwriteBody")} confirmLabel={t("log.saveEdit")} onCancel={() => setConfirm(null)} onConfirm={() => { setConfirm(null); doSave(); }} />
      ) : null}
      {confirm === "discard" ? (
        <ConfirmDialog
          title={t(editing ? "log.discardTitle" : "log.cancelNewTitle")}
          message={t(editing ? "log.discardBody" : "log.cancelNewBody")}
          confirmLabel={t(editing ? "log.discardOk" : "log.cancelNewOk")}
          danger
          onCancel={() => setConfirm(null)}
          onConfirm={() => {
            setConfirm(null);
            onClose();
          }}
        />
      ) : null}
      {confirm === "delete" && editing ? (
        <ConfirmDialog
          title={t("log.deleteTitle")}
          message={t("confirm.deleteIrreversible")}
          confirmLabel={t("confirm.delete")}
          danger
          onCancel={() => setConfirm(null)}
          onConfirm={() => {
            setConfirm(null);
            deleteMatchLog(editing.id);
            onClose();
            showToast(t("toast.logDeleted"));
          }}
        />
      ) : null}
    </ModalOverlay>
  );
}
