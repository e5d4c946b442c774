// The combo editor dialog: starters with their damage, the recipe with the part buttons and the
// separator, name and memo, all taking moves from the move search or by drag. An adopted copy opens
// locked until it is duplicated; closing with changes asks first.
import { useMemo, useRef, useState } from "react";
import { ConfirmDialog } from "../../frame/ConfirmDialog";
import { ModalOverlay, ModalPanel } from "../../frame/modal";
import { showToast } from "../../frame/toast";
import { useModal } from "../../frame/useModal";
import { MovePalette } from "../../framedata/MovePalette";
import type { MoveRecord } from "../../framedata/types";
import { currentGameId } from "../../game/gameBuild";
import { readDraggedMove, type InsertableMove, type RefText } from "../../moveref/refText";
import { insertMove as insertPlainMove } from "../../moveref/refText";
import { RefTextEditor, type RefTextEditorHandle } from "../../moveref/pages/RefTextEditor";
import { MOVE_DRAG_TYPE } from "../../moveref/refText";
import type { DrillDraft } from "../../practice/drills";
import { drills } from "../../practice/drills";
import { trackValue } from "../../telemetry/analytics";
import { fill } from "../../texts/texts";
import { useLang, useT } from "../../texts/useTexts";
import {
  addStarter,
  canSaveCombo,
  COMBO_NAME_MAX,
  COMBO_NOTE_MAX,
  COMBO_RECIPE_MAX,
  comboChanged,
  comboDrill,
  comboOfDraft,
  comboRefs,
  draftOfCombo,
  insertText,
  isAdoptedCopy,
  moveInsertion,
  partRef,
  partTexts,
  PARTS_OF_BUILD,
  saveCombo,
  saveToastOf,
  starterDamage,
  type Combo,
  type ComboDraft,
} from "../combos";
import { deleteComboAndAdoption } from "./adoption";
import { useCmdText } from "./parts";

type Field = "recipe" | "name" | "note";
type Target = Field | "starters";

export interface ComboEditorProps {
  /** The combo edited; absent for a new one. */
  combo?: Combo;
  /** The character the editor is opened for; kept even when the sheet moves on. */
  character: { id: string; gameId: string; name: string };
  moves: readonly MoveRecord[] | null;
  /** The roster id of the character, for the move search. */
  charKey: string;
  /** The character the sheet shows now (for the save toast). */
  currentCharId: () => string;
  onClose: () => void;
  onAddPractice: (draft: Partial<DrillDraft>) => void;
}

export function ComboEditor({ combo, character, moves, charKey, currentCharId, onClose, onAddPractice }: ComboEditorProps) {
  const t = useT();
  const lang = useLang();
  const game = currentGameId();
  const cmdText = useCmdText();
  // The character is fixed when the editor opens.
  const [owner] = useState(character);
  const initial = useMemo(() => draftOfCombo(combo), [combo]);
  const [draft, setDraft] = useState<ComboDraft>(initial);
  const [forking, setForking] = useState(false);
  const [target, setTarget] = useState<Target>("recipe");
  const [palette, setPalette] = useState(false);
  const [confirm, setConfirm] = useState<"discard" | "delete" | "fork" | null>(null);
  const [dropOver, setDropOver] = useState(false);
  const fields = { recipe: useRef<RefTextEditorHandle>(null), name: useRef<RefTextEditorHandle>(null), note: useRef<RefTextEditorHandle>(null) };
  const copy = !!combo && isAdoptedCopy(combo);
  const locked = copy && !forking;
  const changed = comboChanged(draft, initial);
  const canSave = canSaveCombo(draft, { locked, forking, changed });
  const inPractice = !!combo && drills().some((d) => d.comboId === combo.id);

  const close = () => {
    if (changed && !locked) setConfirm("discard");
    else onClose();
  };

  const store = () => {
    const c = comboOfDraft(draft, { combo, gameId: combo?.gameId ?? owner.gameId, charId: owner.id, forking }, undefined);
    saveCombo(c);
    if (!combo) trackValue("combo_created");
    const toast = saveToastOf({ forked: forking, sameCharacter: currentCharId() === owner.id, charName: owner.name });
    showToast("name" in toast ? fill(t(toast.key), { name: toast.name }) : t(toast.key));
    onClose();
  };
  const save = () => {
    if (!canSave) return;
    if (forking) setConfirm("fork");
    else store();
  };

  const modal = useModal({
    onEscape: () => {
      if (palette) {
        setPalette(false);
        return true;
      }
      close();
      return true;
    },
    escapeActive: !confirm,
  });

  const setField = (field: Field, next: RefText) =>
    setDraft((d) => {
      const merged = { ...d, [field]: next.text };
      const known = d.refs.filter((r) => !next.refs.some((n) => n.id === r.id && n.name === r.name));
      return { ...merged, refs: comboRefs({ ...merged, refs: [...known, ...next.refs] }) };
    });
  const valueOf = (field: Field): RefText => ({ text: draft[field], refs: draft.refs });

  const recipeInsert = (value: RefText, move: InsertableMove, at: number) => {
    const m = moveInsertion(move, cmdText);
    return m ? insertText(value, m.text, "recipe", m.ref, at) : { ...value, caret: at };
  };
  const plainInsert = (value: RefText, move: InsertableMove, at: number) => {
    const m = moveInsertion(move, cmdText);
    return m ? insertText(value, m.text, "plain", m.ref, at) : insertPlainMove(value, move, at);
  };

  const addStarterMove = (m: { id: string; text?: string; cmd?: string }) => setDraft((d) => ({ ...d, starters: addStarter(d.starters, m) }));
  const insertFromPalette = (m: { id: string; cmd: string; text: string }) => {
    if (target === "starters") addStarterMove(m);
    else fields[target].current?.insertMove({ id: m.id, name: m.text || undefined, cmd: m.cmd || undefined });
  };
  const openPalette = (to: Target) => {
    setTarget(to);
    setPalette(true);
  };

  const onKeyDown = (e: React.KeyboardEvent) => {
    if (e.key === "Enter" && (e.ctrlKey || e.metaKey) && !e.nativeEvent.isComposing && !palette && !confirm) {
      e.preventDefault();
      save();
    }
  };

  const addPractice = () => {
    if (!combo) return;
    if (changed) {
      showToast(t("combo.addPracticeSaveFirst"));
      return;
    }
    onAddPractice(comboDrill(combo, { practiceName: t("combo.practiceName"), startersLead: t("combo.practiceStarters"), lowParry: t("combo.lowParry") }, cmdText));
  };

  const title = !combo ? t("combo.add") : copy && !forking ? t("combo.adoptedTitle") : t("combo.editTitle");
  const keepFocus = (e: React.MouseEvent) => e.preventDefault();
  const editor = (field: Field, limit: number, rows: number, label: string, ph: string) => (
    <div className="cb-field" onFocus={() => setTarget(field)}>
      <span className="cb-label">
        {label}
        {locked ? null : (
          <button type="button" className="cb-btn small" onClick={() => openPalette(field)} data-keep-palette data-testid={`find-${field}`}>{t("combo.insertMove")}</button>
        )}
      </span>
      {locked ? (
        draft[field] ? <RefTextEditor value={valueOf(field)} onChange={() => {}} readOnly testId={`combo-${field}`} /> : null
      ) : (
        <RefTextEditor
          ref={fields[field]}
          value={valueOf(field)}
          onChange={(v) => setField(field, v)}
          limit={limit}
          rows={rows}
          placeholder={ph}
          ariaLabel={label}
          testId={`combo-${field}`}
          insertMoveAs={field === "recipe" ? recipeInsert : plainInsert}
        />
      )}
    </div>
  );

  return (
    <ModalOverlay onBackdrop={close} data-trvl-keymodal="combo-editor">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={title} style={{ padding: 0, width: "min(760px, 100%)" }}>
        <div className="cb-dialog" onKeyDown={onKeyDown} data-testid="combo-editor">
          <div className="cb-dialoghead">
            <h2>{title}</h2>
            <span className="cb-muted">{owner.name}</span>
            <span className="cb-right">
              <button type="button" className="cb-btn" aria-label={t("combo.close")} title={t("combo.close")} onClick={close} data-testid="combo-x">✕</button>
            </span>
          </div>
          {locked ? <div className="cb-notice" data-testid="combo-locked">{t("combo.adoptedLocked")}</div> : null}
          <div className="cb-field">
            <span className="cb-label">
              {t("combo.starters")}
              {locked ? null : <button type="button" className="cb-btn small" onClick={() => openPalette("starters")} data-keep-palette data-testid="starter-pick">{t("combo.starterPick")}</button>}
            </span>
            <div
              className={dropOver ? "cb-startlist over" : "cb-startlist"}
              role="group"
              aria-label={t("combo.starterGroup")}
              data-testid="starter-list"
              onDragOver={locked ? undefined : (e) => {
                if (e.dataTransfer.types.includes(MOVE_DRAG_TYPE)) {
                  e.preventDefault();
                  setDropOver(true);
                }
              }}
              onDragLeave={() => setDropOver(false)}
              onDrop={locked ? undefined : (e) => {
                setDropOver(false);
                const m = readDraggedMove(e.dataTransfer);
                if (!m) return;
                e.preventDefault();
                addStarterMove({ id: m.id, text: m.name, cmd: m.cmd });
              }}
            >
              {draft.starters.length === 0 ? <span className="cb-muted">{locked ? t("combo.noStarter") : t("combo.startersHint")}</span> : null}
              {draft.starters.map((s, i) => (
                <span key={s.id} className="cb-startedit" data-testid="starter">
                  <span data-move-ref={s.id} data-move-side="your">{s.cmd ? cmdText(s.cmd) : s.name}</span>
                  <input
                    inputMode="numeric"
                    aria-label={`${t("combo.damage")} ${s.cmd ? cmdText(s.cmd) : s.name}`}
                    placeholder={t("combo.damage")}
                    value={s.damage ?? ""}
                    disabled={locked}
                    onChange={(e) => {
                      const damage = starterDamage(e.target.value);
                      setDraft((d) => ({ ...d, starters: d.starters.map((x, j) => (j === i ? { ...x, damage } : x)) }));
                    }}
                    data-testid="starter-damage"
                  />
                  {locked ? null : (
                    <button type="button" className="cb-x" title={t("combo.starterRemove")} aria-label={t("combo.starterRemove")} onClick={() => setDraft((d) => ({ ...d, starters: d.starters.filter((_, j) => j !== i) }))} data-testid="starter-remove">✕</button>
                  )}
                </span>
              ))}
            </div>
          </div>
          {editor("recipe", COMBO_RECIPE_MAX, 3, t("combo.recipe"), t("combo.recipePh"))}
          {locked ? null : (
            <div className="cb-parts" data-testid="combo-parts">
              <span className="cb-muted">{t("combo.parts")}</span>
              <button type="button" className="cb-btn small" title={t("combo.partSep")} aria-label={t("combo.partSep")} onMouseDown={keepFocus} onClick={() => fields.recipe.current?.insertWith((v, at) => insertText(v, "→", "plain", undefined, at))} data-testid="part-sep">→</button>
              {PARTS_OF_BUILD[game].map((id) => {
                const p = partTexts(id, lang, game)!;
                return (
                  <button
                    key={id}
                    type="button"
                    className="cb-btn small"
                    title={p.full}
                    onMouseDown={keepFocus}
                    onClick={() => fields.recipe.current?.insertWith((v, at) => insertText(v, p.label, "recipe", partRef(id, lang)!, at))}
                    data-testid={`part-${id.slice(5)}`}
                  >
                    <span className="cb-part">{p.label}</span>
                  </button>
                );
              })}
            </div>
          )}
          {editor("name", COMBO_NAME_MAX, 1, t("combo.name"), t("combo.namePh"))}
          {editor("note", COMBO_NOTE_MAX, 2, t("combo.note"), t("combo.notePh"))}
          <div className="cb-actions">
            {combo ? <button type="button" className="cb-btn danger cb-left" onClick={() => setConfirm("delete")} data-testid="combo-delete">{t("combo.delete")}</button> : null}
            {combo ? (
              <button type="button" className="cb-btn" onClick={addPractice} data-testid="combo-practice">{t(inPractice ? "combo.addedPractice" : "combo.addPractice")}</button>
            ) : null}
            {locked ? (
              <button type="button" className="cb-btn" onClick={() => setForking(true)} data-testid="combo-fork">{t("combo.fork")}</button>
            ) : null}
            <button type="button" className="cb-btn" onClick={close} data-testid="combo-cancel">{t("combo.cancel")}</button>
            {locked ? null : <button type="button" className="cb-btn primary" disabled={!canSave} onClick={save} data-testid="combo-save">{t("combo.save")}</button>}
          </div>
        </div>
        {moves && palette ? (
          <MovePalette moves={moves} charName={owner.name} charKey={charKey} open={palette} onClose={() => setPalette(false)} onInsert={insertFromPalette} />
        ) : null}
        {confirm === "discard" ? (
          <ConfirmDialog
            title={t(combo ? "log.discardTitle" : "combo.cancelNewTitle")}
            message={t(combo ? "log.discardBody" : "combo.cancelNewBody")}
            confirmLabel={t(combo ? "log.discardOk" : "combo.cancelNewOk")}
            danger
            onCancel={() => setConfirm(null)}
            onConfirm={() => {
              setConfirm(null);
              onClose();
            }}
          />
        ) : null}
        {confirm === "fork" ? (
          <ConfirmDialog
            title={t("combo.forkSaveTitle")}
            message={t("combo.forkSaveBody")}
            confirmLabel={t("combo.forkSaveOk")}
            onCancel={() => setConfirm(null)}
            onConfirm={() => {
              setConfirm(null);
              store();
            }}
          />
        ) : null}
        {confirm === "delete" && combo ? (
          <ConfirmDialog
            title={t("combo.deleteTitle")}
            message={t("confirm.deleteIrreversible")}
            confirmLabel={t("combo.delete")}
            danger
            onCancel={() => setConfirm(null)}
            onConfirm={() => {
              setConfirm(null);
              void deleteComboAndAdoption(combo);
              showToast(t("toast.comboDeleted"));
              onClose();
            }}
          />
        ) : null}
      </ModalPanel>
    </ModalOverlay>
  );
}
