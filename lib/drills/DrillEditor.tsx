// The drill editor dialog: characters, name and how-to with move references, the category, save,
// discard confirmation and delete. Copies open read-only with their notice.
import { useEffect, useMemo, useRef, useState } from "react";
import { CharacterPicker, pickedCharacterId } from "../characters/CharacterPicker";
import { characterName, localGame } from "../characters/localCharacters";
import { ConfirmDialog } from "../frame/ConfirmDialog";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { showToast } from "../frame/toast";
import { useModal } from "../frame/useModal";
import { characterIdByName } from "../framedata/framedata";
import { MovePalette } from "../framedata/MovePalette";
import type { MoveRef } from "../framedata/types";
import { useCharacterMoves, useRoster } from "../framedata/useMoves";
import { currentGameId } from "../game/gameBuild";
import { RefTextEditor, RefTextView, type RefTextEditorHandle } from "../moveref/pages/RefTextEditor";
import type { RefText } from "../moveref/refText";
import {
  categoryHintKey,
  categoryNameKey,
  DRILL_CATEGORIES,
  DRILL_MEMO_MAX,
  DRILL_NAME_MAX,
  drillOfDraft,
  drillRefs,
  dropSideRefs,
  isCopy,
  saveDrill,
  type Drill,
  type DrillDraft,
} from "../practice/drills";
import { listCharacters, listSheets } from "../store/sheets";
import { trackValue } from "../telemetry/analytics";
import { fill } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import { deleteDrillAndAdoption } from "./adoption";
import { charName } from "./parts";

type Side = "your" | "opp";
type Field = "name" | "memo";

export interface DrillEditorProps {
  /** The drill edited; absent for a new one. */
  drill?: Drill;
  /** Fields a new drill starts from (a fact chip, a combo). */
  draft?: Partial<DrillDraft>;
  onClose: () => void;
  onDeleted?: () => void;
}

const draftOf = (d: Drill | undefined, seed: Partial<DrillDraft> | undefined): DrillDraft => ({
  ...(d ?? {}),
  name: d?.name ?? seed?.name ?? "",
  memo: d?.memo ?? seed?.memo ?? "",
  refs: d?.refs ?? seed?.refs ?? [],
  charId: d ? d.charId : seed?.charId,
  yourCharId: d ? d.yourCharId : seed?.yourCharId,
  label: d ? d.label : seed?.label,
  comboId: d?.comboId ?? seed?.comboId,
  comboCopy: d?.comboCopy ?? seed?.comboCopy,
});

const sameRef = (a: MoveRef, b: MoveRef) => a.id === b.id && a.name === b.name;

export function DrillEditor({ drill, draft: seed, onClose, onDeleted }: DrillEditorProps) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const initial = useMemo(() => draftOf(drill, seed), [drill, seed]);
  const [draft, setDraft] = useState<DrillDraft>(initial);
  const [lastField, setLastField] = useState<Field>("name");
  const [side, setSide] = useState<Side>("opp");
  const [palette, setPalette] = useState<{ open: boolean; nonce: number }>({ open: false, nonce: 0 });
  const [picker, setPicker] = useState<Side | null>(null);
  const [pickThenPalette, setPickThenPalette] = useState(false);
  const [confirm, setConfirm] = useState<"discard" | "delete" | null>(null);
  const nameRef = useRef<RefTextEditorHandle>(null);
  const memoRef = useRef<RefTextEditorHandle>(null);
  const insertSide = useRef<Side>("opp");
  const copy = !!drill && isCopy(drill);
  const dirty = !copy && JSON.stringify(draftOf(undefined, draft)) !== JSON.stringify(draftOf(undefined, initial));
  const canSave = !copy && draft.name.trim() !== "";

  // Leaving the page with unsaved changes asks the browser's confirmation.
  useEffect(() => {
    if (!dirty) return;
    const onLeave = (e: BeforeUnloadEvent) => {
      e.preventDefault();
      e.returnValue = "";
    };
    window.addEventListener("beforeunload", onLeave);
    return () => window.removeEventListener("beforeunload", onLeave);
  }, [dirty]);

  const close = () => {
    if (dirty) setConfirm("discard");
    else onClose();
  };

  const save = () => {
    if (!canSave) return;
    const d = drillOfDraft({ ...draft, gameId: drill?.gameId ?? draft.gameId ?? localGame().id, createdAt: drill?.createdAt, id: drill?.id }, localGame().id);
    saveDrill(d);
    if (!drill) trackValue("practice_created");
    showToast(t("toast.practiceSaved"));
    onClose();
  };

  const modal = useModal({
    onEscape: () => {
      if (palette.open) {
        setPalette((p) => ({ ...p, open: false }));
        return true;
      }
      close();
      return true;
    },
    escapeActive: !confirm && !picker,
  });

  const charOf = (s: Side) => (s === "your" ? draft.yourCharId : draft.charId);
  const roster = useRoster();
  const paletteChar = charOf(side);
  const rosterId = useMemo(() => (roster && paletteChar ? characterIdByName(characterName(paletteChar, listCharacters())) : null), [roster, paletteChar]);
  const moves = useCharacterMoves(rosterId);

  const openPalette = (s: Side, fresh = false) => {
    setSide(s);
    insertSide.current = s;
    if (!charOf(s)) {
      setPickThenPalette(true);
      setPicker(s);
      return;
    }
    setPalette((p) => ({ open: true, nonce: fresh ? p.nonce + 1 : p.nonce }));
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (copy) return;
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && !e.nativeEvent.isComposing) {
      e.preventDefault();
      save();
    } else if ((e.key === "f" || e.key === "F") && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      openPalette(side, e.shiftKey);
    }
  };

  const setField = (field: Field, next: RefText) => {
    setLastField(field);
    setDraft((d) => {
      const known = d.refs;
      const added = next.refs.filter((r) => !known.some((k) => sameRef(k, r))).map((r) => ({ ...r, side: r.side ?? insertSide.current }));
      const kept = [...known.map((k) => next.refs.find((r) => sameRef(r, k)) ?? k), ...added];
      const name = field === "name" ? next.text : d.name;
      const memo = field === "memo" ? next.text : d.memo;
      return { ...d, name, memo, refs: drillRefs(name, memo, kept) };
    });
  };

  const pickSide = (s: Side, id: string | undefined) => {
    setDraft((d) => {
      if ((s === "your" ? d.yourCharId : d.charId) === id) return d;
      const next = { ...d, refs: dropSideRefs(d.refs, s) };
      if (s === "your") next.yourCharId = id;
      else next.charId = id;
      return next;
    });
  };

  const insert = (m: { id: string; cmd: string; text: string }) => {
    insertSide.current = side;
    const target = lastField === "memo" ? memoRef.current : nameRef.current;
    target?.insertMove({ id: m.id, name: m.text || undefined, cmd: m.cmd || undefined });
  };

  const title = !drill ? t("practice.add") : drill.srcId ? t("practice.adoptedTitle") : drill.comboCopy ? t("practice.comboTitle") : t("practice.editTitle");
  const cats = DRILL_CATEGORIES[game];
  const shownRefs = draft.refs.filter((r) => !(r as MoveRef & { part?: unknown }).part);

  const charBox = (s: Side) => {
    const id = charOf(s);
    return (
      <div className="pr-field">
        <span>{t(s === "your" ? "practice.charYour" : "practice.charOpp")}</span>
        <div className="pr-charbox">
          <strong data-testid={`char-${s}`}>{id ? charName(id, lang) : t("practice.charCommon")}</strong>
          {copy ? null : (
            <>
              <button type="button" className="pr-btn" onClick={() => setPicker(s)} data-testid={`pick-${s}`}>{t("practice.charPick")}</button>
              {id ? <button type="button" className="pr-btn" onClick={() => pickSide(s, undefined)}>{t("practice.charCommon")}</button> : null}
            </>
          )}
        </div>
      </div>
    );
  };

  return (
    <ModalOverlay onBackdrop={close} data-trvl-keymodal="drill-editor">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={title} style={{ padding: 0, width: "min(760px, 100%)" }}>
        <div className="pr-dialog" onKeyDown={onKeyDown} data-testid="drill-editor">
          <div className="pr-dialoghead">
            <h2>{title}</h2>
          </div>
          <div className="pr-form">
            {copy ? <div className="pr-notice">{t(drill!.srcId ? "practice.adoptedLocked" : "practice.comboLocked")}</div> : null}
            <div className="pr-charrow">
              {charBox("your")}
              {charBox("opp")}
            </div>
            <div className="pr-field"><span>{t("practice.name")}</span></div>
            {copy ? (
              <strong><RefTextView value={{ text: draft.name, refs: draft.refs }} /></strong>
            ) : (
              <div onFocus={() => setLastField("name")}>
                <RefTextEditor
                  ref={nameRef}
                  value={{ text: draft.name, refs: draft.refs }}
                  onChange={(v) => setField("name", v)}
                  limit={DRILL_NAME_MAX}
                  rows={1}
                  placeholder={game === "tekken8" ? t("practice.namePh") : ""}
                  ariaLabel={t("practice.name")}
                  testId="drill-name"
                />
              </div>
            )}
            <div className="pr-field"><span>{t("practice.memoLabel")}</span></div>
            {copy ? (
              draft.memo ? <div className="pr-memo"><RefTextView value={{ text: draft.memo, refs: draft.refs }} /></div> : null
            ) : (
              <div onFocus={() => setLastField("memo")}>
                <RefTextEditor
                  ref={memoRef}
                  value={{ text: draft.memo, refs: draft.refs }}
                  onChange={(v) => setField("memo", v)}
                  limit={DRILL_MEMO_MAX}
                  rows={4}
                  placeholder={game === "tekken8" ? t("practice.memoPh") : ""}
                  ariaLabel={t("practice.memoLabel")}
                  testId="drill-memo"
                />
              </div>
            )}
            {copy ? null : (
              <>
                <div className="pr-charbox">
                  <button type="button" className="pr-btn" onClick={() => openPalette("your")} data-testid="insert-your">{t("practice.insertMoveYour")}</button>
                  <button type="button" className="pr-btn" onClick={() => openPalette("opp")} data-testid="insert-opp">{t("practice.insertMoveOpp")}</button>
                </div>
                <div className="pr-hint">{t("practice.insertMoveHint")}</div>
              </>
            )}
            {shownRefs.length ? (
              <div className="pr-field">
                <span>{t("practice.insertedMoves")}</span>
                <div className="pr-chips" data-testid="inserted-moves">
                  {shownRefs.map((r) => <span key={`${r.id}\n${r.name}`} className={`pr-chip ${r.side ?? "opp"}`}>{r.name}{r.cmd ? ` (${r.cmd})` : ""}</span>)}
                </div>
              </div>
            ) : null}
            <div className="pr-field">
              <span>{t("practice.labelTag")}</span>
              {(["log", "practice"] as const).map((g) => (
                <div key={g} className="pr-field">
                  <span className="pr-muted">{t(g === "log" ? "practice.labelGroupLog" : "practice.labelGroupOnly")}</span>
                  <div className="pr-cats">
                    {cats.filter((c) => c.group === g).map((c) => (
                      <button
                        key={c.id}
                        type="button"
                        className="pr-cat"
                        aria-pressed={draft.label === c.id}
                        disabled={copy}
                        title={t(categoryHintKey(c.id))}
                        onClick={() => setDraft((d) => ({ ...d, label: d.label === c.id ? undefined : c.id }))}
                        data-testid={`cat-${c.id}`}
                      >
                        {t(categoryNameKey(c.id, game))}
                      </button>
                    ))}
                  </div>
                </div>
              ))}
            </div>
            <div className="pr-actions">
              {drill ? <button type="button" className="pr-btn danger pr-left" onClick={() => setConfirm("delete")} data-testid="drill-delete">{t("practice.delete")}</button> : null}
              {copy ? (
                <button type="button" className="pr-btn primary" onClick={onClose} data-testid="drill-close">{t("practice.close")}</button>
              ) : (
                <>
                  <button type="button" className="pr-btn" onClick={close} data-testid="drill-cancel">{t("practice.cancel")}</button>
                  <button type="button" className="pr-btn primary" disabled={!canSave} onClick={save} data-testid="drill-save">{t("practice.save")}</button>
                </>
              )}
            </div>
          </div>
        </div>
        {moves && palette.open ? (
          <MovePalette
            key={palette.nonce}
            moves={moves}
            charName={charName(paletteChar, lang)}
            charKey={rosterId ?? ""}
            open={palette.open}
            onClose={() => setPalette((p) => ({ ...p, open: false }))}
            onPick={insert}
            onInsert={insert}
          />
        ) : null}
        {picker ? (
          <CharacterPicker
            role={picker === "your" ? "your" : "opponent"}
            characters={listCharacters()}
            sheets={listSheets()}
            onPick={(p) => {
              const s = picker;
              pickSide(s, pickedCharacterId(p));
              setPicker(null);
              if (pickThenPalette) {
                setPickThenPalette(false);
                setPalette((x) => ({ ...x, open: true }));
              }
            }}
            onClose={() => {
              setPicker(null);
              setPickThenPalette(false);
            }}
          />
        ) : null}
        {confirm === "discard" ? (
          <ConfirmDialog
            title={t(drill ? "log.discardTitle" : "practice.cancelNewTitle")}
            message={t(drill ? "log.discardBody" : "practice.cancelNewBody")}
            confirmLabel={t(drill ? "log.discardOk" : "practice.cancelNewOk")}
            danger
            onCancel={() => setConfirm(null)}
            onConfirm={() => {
              setConfirm(null);
              onClose();
            }}
          />
        ) : null}
        {confirm === "delete" && drill ? (
          <ConfirmDialog
            title={t("practice.deleteTitle")}
            message={copy ? t("practice.deleteAdoptedBody") : fill(t("practice.deleteBody"), { name: drill.name })}
            confirmLabel={t("practice.delete")}
            danger
            onCancel={() => setConfirm(null)}
            onConfirm={() => {
              setConfirm(null);
              void deleteDrillAndAdoption(drill);
              showToast(t("toast.practiceDeleted"));
              onClose();
              onDeleted?.();
            }}
          />
        ) : null}
      </ModalPanel>
    </ModalOverlay>
  );
}
