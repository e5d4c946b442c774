// The small L / R chip beside a move: the user's sidestep levels, grey for homing or tracked sides.
import { useLang } from "../texts/useTexts";
import { stepChipSides } from "./sidestep";
import type { MoveRecord } from "./types";
import type { MoveStep } from "../store/records";

export function StepChip({
  move,
  step,
  size = 10,
  placeholders = false,
}: {
  move: Pick<MoveRecord, "id" | "tags">;
  step: Pick<MoveStep, "l" | "r"> | null;
  size?: number;
  placeholders?: boolean;
}) {
  const lang = useLang();
  const sides = stepChipSides(move, step, lang, placeholders);
  if (!sides.l && !sides.r) return null;
  const lh = Math.round(1.35 * size);
  return (
    <span className="fd-stepchip" style={{ fontSize: size, lineHeight: `${lh}px` }} data-testid="step-chip">
      {[sides.l, sides.r].map((s, i) =>
        s ? (
          <span key={i} className={`fd-tone-${s.tone}`} title={s.tip} data-tone={s.tone}>
            {s.letter}
          </span>
        ) : null,
      )}
    </span>
  );
}
