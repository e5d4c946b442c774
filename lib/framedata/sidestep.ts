// Sidestep ratings: per move and side, how well it can be stepped ("easy", "ok", "hard"), and the
// small L/R chip that shows them. The records live in the local store (`toravel.movesteps.v1`).
import { moveStepFor, saveMoveStep, type MoveStep } from "../store/records";
import { fill, lookupText, tagLabel, type Lang } from "../texts/texts";
import { moveDetail } from "./framedata";
import type { MoveRecord, WavuId } from "./types";

export type StepLevel = "easy" | "ok" | "hard";
export type Side = "l" | "r";
export const STEP_LEVELS: readonly StepLevel[] = ["easy", "ok", "hard"];

const LEVEL_KEY: Record<StepLevel, string> = { easy: "Easy", ok: "Ok", hard: "Hard" };

export const isStepLevel = (v: unknown): v is StepLevel => v === "easy" || v === "ok" || v === "hard";

/** Records a move's levels; the write guard of the store refuses it while the sign-in gate is closed. */
export function setMoveStep(wavuId: WavuId, step: { l?: StepLevel | null; la?: boolean; r?: StepLevel | null; ra?: boolean }): void {
  saveMoveStep(wavuId, {
    l: step.l ?? undefined,
    la: step.la,
    r: step.r ?? undefined,
    ra: step.ra,
  });
}

export function moveStep(wavuId: WavuId): MoveStep | null {
  return moveStepFor(wavuId);
}

export const stepLevelLabel = (level: StepLevel, lang: Lang) => lookupText(`step.level${LEVEL_KEY[level]}`, lang);
export const stepLevelSub = (level: StepLevel, lang: Lang) => (level === "ok" ? "" : lookupText(`step.sub${LEVEL_KEY[level]}`, lang));
export const stepLevelDesc = (level: StepLevel, lang: Lang) => lookupText(`step.desc${LEVEL_KEY[level]}`, lang);
export const stepLevelExample = (level: StepLevel, lang: Lang) => lookupText(`step.ex${LEVEL_KEY[level]}`, lang);

export const isHomingMove = (move: Pick<MoveRecord, "tags">) => Object.hasOwn(move.tags ?? {}, "hom");

/** Whether the move's Japanese detail tags say it tracks strongly to that side. */
export function tracksSide(wavuId: WavuId, side: Side): boolean {
  const word = side === "l" ? "左追尾" : "右追尾";
  return moveDetail(wavuId, "ja").tags.some((t) => t.includes(word));
}

export type ChipTone = StepLevel | "grey" | "outline";

export interface ChipSide {
  letter: "L" | "R";
  tone: ChipTone;
  tip: string;
}

/** What each side of the chip shows; null for a side with nothing to show. */
export function stepChipSides(
  move: Pick<MoveRecord, "id" | "tags">,
  step: Pick<MoveStep, "l" | "r"> | null,
  lang: Lang,
  placeholders = false,
): { l: ChipSide | null; r: ChipSide | null } {
  const side = (s: Side): ChipSide | null => {
    const letter = s === "l" ? "L" : "R";
    const dir = lookupText(s === "l" ? "step.dirLeft" : "step.dirRight", lang);
    if (isHomingMove(move)) return { letter, tone: "grey", tip: tagLabel("hom", lang) };
    if (tracksSide(move.id, s)) return { letter, tone: "grey", tip: lookupText(s === "l" ? "step.trackL" : "step.trackR", lang) };
    const level = step?.[s];
    if (isStepLevel(level)) {
      const label = stepLevelLabel(level, lang);
      return { letter, tone: level, tip: fill(lookupText("step.chipSet", lang), { dir, level: lang === "ja" ? label : label.toLowerCase() }) };
    }
    if (placeholders) return { letter, tone: "outline", tip: fill(lookupText("step.chipUnset", lang), { dir }) };
    return null;
  };
  return { l: side("l"), r: side("r") };
}

/** The filter chip's cycle: off → easy → hard → off. */
export function nextStepFilter(v: "easy" | "hard" | null): "easy" | "hard" | null {
  return v === null ? "easy" : v === "easy" ? "hard" : null;
}

export function stepFilterLabel(v: "easy" | "hard" | null, side: Side, lang: Lang): string {
  const s = side === "l" ? "L" : "R";
  return lookupText(v === null ? `stepchip.off${s}` : v === "easy" ? `stepchip.easy${s}` : `stepchip.hard${s}`, lang);
}
