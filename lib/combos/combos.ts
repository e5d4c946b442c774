// Combos: the record, its limits, the recipe parts of each build, the recipe's separator rule, the
// saved record and the drill a combo becomes. Pure functions of their arguments; the records are
// defined in comboRecords.ts, the pages own the effects.
import type { GameId } from "../game/gameBuild";
import type { MoveRef } from "../framedata/types";
import { keepRefs, type InsertableMove, type RefText } from "../moveref/refText";
import { DRILL_MEMO_MAX, reorderDrills, sortDrills, type DrillDraft } from "../practice/drills";
import { comboRecords, type Combo, type ComboStarter } from "./comboRecords";
import { makeId, nowStamp } from "../store/localStore";
import { fill, type Lang } from "../texts/texts";

export const COMBO_NAME_MAX = 60;
export const COMBO_RECIPE_MAX = 500;
export const COMBO_NOTE_MAX = 300;
export const STARTER_DAMAGE_MAX_DIGITS = 3;
export const RECIPE_SEPARATOR = " → ";

export type { Combo, ComboStarter };

/** An adopted copy the user has not made their own: read-only, listed apart, not shared. */
export const isAdoptedCopy = (c: Pick<Combo, "srcId" | "forked">): boolean => !!c.srcId && !c.forked;

// ---------------------------------------------------------------- recipe parts

export interface RecipePart {
  id: string;
  label: { ja: string; en: string };
  full: { ja: string; en: string };
}

const part = (id: string, labelJa: string, labelEn: string, fullJa: string, fullEn: string): RecipePart => ({ id, label: { ja: labelJa, en: labelEn }, full: { ja: fullJa, en: fullEn } });

export const RECIPE_PARTS: Readonly<Record<string, RecipePart>> = Object.fromEntries(
  [
    part("part:dash", "ダッシュ", "dash", "ダッシュ", "Dash"),
    part("part:dly", "dly", "dly", "ディレイ", "Delay"),
    part("part:tornado", "T!", "T!", "トルネード", "Tornado"),
    part("part:wall", "W!", "W!", "壁到達（壁やられ）", "Wall splat"),
    part("part:wallbreak", "WB!", "WB!", "壁破壊", "Wall break"),
    part("part:floorbreak", "F!", "F!", "床破壊", "Floor break"),
    part("part:heatdash", "HD", "HD", "ヒートダッシュ", "Heat dash"),
    part("part:ssl", "SSL", "SSL", "左横移動", "Sidestep left"),
    part("part:ssr", "SSR", "SSR", "右横移動", "Sidestep right"),
    part("part:dr", "DR", "DR", "ドライブラッシュ", "Drive Rush"),
    part("part:drc", "DRC", "DRC", "キャンセルドライブラッシュ", "Drive Rush cancel"),
    part("part:pc", "PC", "PC", "パニッシュカウンター", "Punish Counter"),
  ].map((p) => [p.id, p]),
);

/** The part buttons each build offers, in their order. */
export const PARTS_OF_BUILD: Readonly<Record<GameId, readonly string[]>> = {
  tekken8: ["part:dash", "part:dly", "part:tornado", "part:wall", "part:wallbreak", "part:floorbreak", "part:heatdash", "part:ssl", "part:ssr"],
  sf6: ["part:dash", "part:dly", "part:dr", "part:drc", "part:pc", "part:wall"],
};

export const isPartId = (id: string | undefined): boolean => typeof id === "string" && id.startsWith("part:");
const partLang = (lang: Lang): "ja" | "en" => (lang === "ja" ? "ja" : "en");

/** A part's label and full name in the reader's language (Japanese for Japanese, else English). */
export function partTexts(id: string, lang: Lang, game: GameId): { label: string; full: string } | null {
  const p = RECIPE_PARTS[id];
  if (!p) return null;
  const l = partLang(lang);
  // Street Fighter 6 players call a wall splat 壁やられ.
  const full = id === "part:wall" && l === "ja" ? (game === "sf6" ? "壁やられ" : "壁到達") : p.full[l];
  return { label: p.label[l], full };
}

/** The reference a part button adds to the recipe. */
export function partRef(id: string, lang: Lang): MoveRef | null {
  const p = RECIPE_PARTS[id];
  return p ? { id, name: p.label[partLang(lang)], cmd: "" } : null;
}

// ---------------------------------------------------------------- inserting into the texts

const WHITE = /\s/u; // includes U+3000 IDEOGRAPHIC SPACE
const SEPARATOR_ENDS = new Set(["→", ">", ",", "＞", "、"]);

/** Whether an insertion into the recipe right after `before` takes the separator first. */
export function needsSeparator(before: string): boolean {
  if (before === "" || WHITE.test(before.slice(-1))) return false;
  return !SEPARATOR_ENDS.has(before.trim().slice(-1));
}

export type SpaceRule = "recipe" | "plain";

/**
 * Inserts a text at `at` (clamped; the end when absent). The recipe rule puts " → " before it
 * unless the text before already ends a step; the plain rule one space unless at the start or after
 * white space. Both put one space after unless at the end or before white space. The ref, when
 * given, is added unless one of the same id and name is there.
 */
export function insertText(value: RefText, text: string, rule: SpaceRule, ref?: MoveRef, at?: number): RefText & { caret: number } {
  const p = Math.max(0, Math.min(value.text.length, at ?? value.text.length));
  if (!text) return { text: value.text, refs: keepRefs(value.text, value.refs), caret: p };
  const before = value.text.slice(0, p);
  const after = value.text.slice(p);
  const lead = rule === "recipe" ? (needsSeparator(before) ? RECIPE_SEPARATOR : "") : p === 0 || WHITE.test(before.slice(-1)) ? "" : " ";
  const trail = after === "" || WHITE.test(after[0]) ? "" : " ";
  const next = before + lead + text + trail + after;
  const refs = [...value.refs];
  if (ref && !refs.some((r) => r.id === ref.id && r.name === ref.name)) refs.push(ref);
  return { text: next, refs: keepRefs(next, refs), caret: p + lead.length + text.length + trail.length };
}

/** What a move inserts: its command in the user's notation, else its name; the ref shows the command. */
export function moveInsertion(move: InsertableMove, cmdText: (cmd: string) => string): { text: string; ref: MoveRef } | null {
  const text = move.cmd ? cmdText(move.cmd) : move.name ?? "";
  if (!text) return null;
  const ref: MoveRef = { id: move.id, name: text, show: "cmd" };
  if (move.cmd) ref.cmd = move.cmd;
  return { text, ref };
}

// ---------------------------------------------------------------- starters

/** A typed damage: digits only, at most three; a value not above 0 is no damage. */
export function starterDamage(typed: string): number | undefined {
  const digits = String(typed ?? "").replace(/\D+/g, "").slice(0, STARTER_DAMAGE_MAX_DIGITS);
  const n = digits === "" ? 0 : Number(digits);
  return n > 0 ? n : undefined;
}

/** The starter list with a picked move appended, unless that move is already there. */
export function addStarter(list: readonly ComboStarter[], move: { id: string; text?: string; cmd?: string }): ComboStarter[] {
  if (!move.id || list.some((s) => s.id === move.id)) return [...list];
  return [...list, { id: move.id, name: move.text || move.cmd || move.id, cmd: move.cmd ?? "" }];
}

// ---------------------------------------------------------------- the saved record

export interface ComboDraft {
  name: string;
  recipe: string;
  note: string;
  starters: ComboStarter[];
  refs: MoveRef[];
}

export const cutTo = (text: string, max: number): string => [...text].slice(0, max).join("");

/** The refs kept over the three texts (recipe, name and memo joined with line feeds). */
export const comboRefs = (d: Pick<ComboDraft, "name" | "recipe" | "note" | "refs">): MoveRef[] => keepRefs(`${d.recipe}\n${d.name}\n${d.note}`, d.refs);

export const draftOfCombo = (c: Combo | undefined): ComboDraft => ({
  name: c?.name ?? "",
  recipe: c?.recipe ?? "",
  note: c?.note ?? "",
  starters: c?.starters ? c.starters.map((s) => ({ ...s })) : [],
  refs: c?.refs ? [...c.refs] : [],
});

/** Changes that ask before the editor closes: name, recipe, memo or starters. */
export function comboChanged(a: ComboDraft, b: ComboDraft): boolean {
  const starters = (d: ComboDraft) => JSON.stringify(d.starters.map((s) => [s.id, s.name, s.cmd, s.damage ?? null]));
  return a.name !== b.name || a.recipe !== b.recipe || a.note !== b.note || starters(a) !== starters(b);
}

/** Whether the editor may save: not a locked copy, a fork only with changes, name and recipe not blank. */
export function canSaveCombo(d: ComboDraft, o: { locked: boolean; forking: boolean; changed: boolean }): boolean {
  if (o.locked) return false;
  if (o.forking && !o.changed) return false;
  return d.name.trim() !== "" && d.recipe.trim() !== "";
}

/** The record the editor stores: trimmed texts cut to their limits, refs still in them, stamps kept. */
export function comboOfDraft(
  d: ComboDraft,
  ctx: { combo?: Combo; gameId: string; charId: string; forking?: boolean },
  now = nowStamp(),
): Combo {
  const was = ctx.combo;
  const name = cutTo(d.name.trim(), COMBO_NAME_MAX);
  const recipe = cutTo(d.recipe.trim(), COMBO_RECIPE_MAX);
  const note = cutTo(d.note.trim(), COMBO_NOTE_MAX);
  const c: Combo = { id: was?.id ?? makeId("combo"), gameId: ctx.gameId, charId: ctx.charId, recipe, createdAt: was?.createdAt ?? now };
  if (name) c.name = name;
  const starters = d.starters.map((s) => {
    const out: ComboStarter = { id: s.id, name: s.name, cmd: s.cmd };
    if (typeof s.damage === "number" && s.damage > 0) out.damage = s.damage;
    return out;
  });
  if (starters.length) c.starters = starters;
  const refs = comboRefs({ name, recipe, note, refs: d.refs });
  if (refs.length) c.refs = refs;
  if (note) c.note = note;
  if (typeof was?.order === "number") c.order = was.order;
  if (was?.srcId) c.srcId = was.srcId;
  if (ctx.forking || was?.forked) c.forked = true;
  return c;
}

export type SaveToast = { key: "toast.comboForked" | "toast.comboSaved" } | { key: "toast.comboSavedTo"; name: string };

/** The toast after a save: the fork's, the plain one on the same character, else the character's name. */
export function saveToastOf(o: { forked: boolean; sameCharacter: boolean; charName: string }): SaveToast {
  if (o.forked) return { key: "toast.comboForked" };
  return o.sameCharacter ? { key: "toast.comboSaved" } : { key: "toast.comboSavedTo", name: o.charName };
}

// ---------------------------------------------------------------- lists

/** The character's combos by `order`, then `createdAt`: own combos and adopted copies apart. */
export function combosOf(list: readonly Combo[], charId: string): { own: Combo[]; copies: Combo[] } {
  const mine = sortDrills(list.filter((c) => c.charId === charId));
  return { own: mine.filter((c) => !isAdoptedCopy(c)), copies: mine.filter(isAdoptedCopy) };
}

/** The combos whose `order` changes when one is dropped before (or after) another of its list. */
export const reorderCombos = (list: readonly Combo[], movedId: string, targetId: string | null, after = false): Combo[] => reorderDrills(list, movedId, targetId, after);

// ---------------------------------------------------------------- the drill a combo becomes

export interface DrillTexts {
  /** "{name}の練習" with the combo's name. */
  practiceName: string;
  /** "始動技：" */
  startersLead: string;
  /** The name of a low parry starter. */
  lowParry: string;
}

/** The name a starter goes by in the drill: a low parry by its text, else its command in the user's notation, else its name. */
export function starterDrillName(s: ComboStarter, texts: Pick<DrillTexts, "lowParry">, cmdText: (cmd: string) => string): string {
  if (s.cmd === "DF") return texts.lowParry;
  return (s.cmd ? cmdText(s.cmd) : "") || s.name;
}

/** The prefilled drill of a combo. */
export function comboDrill(c: Combo, texts: DrillTexts, cmdText: (cmd: string) => string): Partial<DrillDraft> {
  const starters = c.starters ?? [];
  const names = starters.map((s) => starterDrillName(s, texts, cmdText));
  const line = starters.length ? texts.startersLead + starters.map((s, i) => (s.damage ? `${names[i]} ${s.damage}` : names[i])).join(" / ") : "";
  const memo = cutTo((line ? line + "\n" : "") + "→ " + c.recipe, DRILL_MEMO_MAX);
  const refs: MoveRef[] = [];
  const add = (r: MoveRef) => {
    if (!refs.some((x) => x.name === r.name)) refs.push(r);
  };
  // A low parry reads better by its name than as the single held-direction glyph of its command.
  starters.forEach((s, i) => add({ id: s.id, name: names[i], cmd: s.cmd, show: s.cmd === "DF" ? "name" : "cmd", side: "your" }));
  for (const r of c.refs ?? []) add(isPartId(r.id) ? { ...r } : { ...r, side: "your" });
  return {
    name: fill(texts.practiceName, { name: c.name ?? "" }),
    memo,
    yourCharId: c.charId,
    label: "exCombo",
    comboId: c.id,
    comboCopy: isAdoptedCopy(c) || undefined,
    refs,
  };
}

/** What a report of a community combo quotes: its name and, on the next line, its recipe (the recipe alone without a name). */
export function comboReportText(c: { name?: string | null; recipe?: string | null }): string {
  const name = (c.name ?? "").trim();
  const recipe = c.recipe ?? "";
  return name ? `${name}\n${recipe}` : recipe;
}

// ---------------------------------------------------------------- the store's operations, typed

export const combos = (): Combo[] => comboRecords.list();
export const saveCombo = (c: Combo): void => comboRecords.save(c);
export const deleteCombo = (id: string): void => comboRecords.remove(id);
