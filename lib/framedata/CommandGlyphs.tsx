// A command drawn as arrows, four-dot button pads and small chips, as the game's move list shows it.
import type { CSSProperties, ReactNode } from "react";
import "./framedata.css";
import { useLang } from "../texts/useTexts";
import { lookupText, type Lang } from "../texts/texts";
import { parseCommand, type CommandStep } from "./commandNotation";
import { isSf6Data } from "./dataSource";
import { classicText, modernCommand, modernText } from "./sf6Commands";
import { stanceLabel } from "./stanceGlossary";

// Each direction's arrow is drawn from points already turned about the glyph's centre: one
// element per glyph and no transform inside the SVG keeps a sheet full of commands cheap to paint.
const ARROW_POINTS: ReadonlyArray<[number, number]> = [[2, 8], [11, 8], [11, 3.5], [18.5, 10], [11, 16.5], [11, 12], [2, 12]];
const ROTATION: Readonly<Record<string, number>> = { f: 0, df: 45, d: 90, db: 135, b: 180, ub: 225, u: 270, uf: 315 };
const num = (v: number) => String(Math.round(v * 1000) / 1000);
const ARROWS: Readonly<Record<string, string>> = Object.fromEntries(
  Object.entries(ROTATION).map(([dir, deg]) => {
    const a = (deg * Math.PI) / 180;
    const [c, s] = [Math.cos(a), Math.sin(a)];
    const pts = ARROW_POINTS.map(([x, y]) => `${num(10 + (x - 10) * c - (y - 10) * s)},${num(10 + (x - 10) * s + (y - 10) * c)}`);
    return [dir, pts.join(" ")];
  }),
);
const BUTTON_NAMES = ["", "LP", "RP", "LK", "RK"];
const DOTS: ReadonlyArray<[number, number, number]> = [
  [1, 5.2, 7],
  [2, 13.8, 4.4],
  [3, 6.4, 15.6],
  [4, 15, 13],
];
const DOT_R = 3.6;
const dotPath = (dots: ReadonlyArray<[number, number, number]>) =>
  dots.map(([, x, y]) => `M${num(x - DOT_R)} ${y}a${DOT_R} ${DOT_R} 0 1 0 ${DOT_R * 2} 0a${DOT_R} ${DOT_R} 0 1 0 ${-DOT_R * 2} 0z`).join("");

export function Arrow({ dir, held, size }: { dir: string; held: boolean; size: number }) {
  const common = { width: size, height: size, viewBox: "0 0 20 20", "aria-hidden": true } as const;
  if (dir === "n") {
    return (
      <svg {...common} className="fd-glyph fd-arrow" data-dir="n">
        <polygon points="10,2 12.2,7.6 18.2,7.8 13.4,11.6 15.1,17.4 10,14 4.9,17.4 6.6,11.6 1.8,7.8 7.8,7.6" fill="none" stroke="currentColor" strokeWidth="1.4" />
      </svg>
    );
  }
  return (
    <svg {...common} className="fd-glyph fd-arrow" data-dir={dir} data-held={held ? "1" : undefined}>
      <polygon
        points={ARROWS[dir] ?? ARROWS.f}
        fill={held ? "none" : "currentColor"}
        stroke="currentColor"
        strokeWidth={held ? 1.4 : 0.6}
        strokeLinejoin="round"
      />
    </svg>
  );
}

// The four dots as two paths, the pressed ones and the others.
export function ButtonPad({ buttons, size }: { buttons: readonly number[]; size: number }) {
  const tip = [...buttons].sort((a, b) => a - b).map((b) => BUTTON_NAMES[b]).join("+");
  const on = DOTS.filter(([b]) => buttons.includes(b));
  const off = DOTS.filter(([b]) => !buttons.includes(b));
  return (
    <svg width={size} height={size} viewBox="0 0 20 20" className="fd-glyph fd-btnpad" role="img" aria-label={tip}>
      <title>{tip}</title>
      {off.length ? <path d={dotPath(off)} className="fd-dot" /> : null}
      {on.length ? <path d={dotPath(on)} className="fd-dot fd-dot-on" /> : null}
    </svg>
  );
}

function Chip({ children, title, kind }: { children: ReactNode; title?: string; kind: string }) {
  return (
    <span className={`fd-chip fd-chip-${kind}`} title={title}>
      {children}
    </span>
  );
}

function StepView({ step, size, charId, lang }: { step: CommandStep; size: number; charId?: string | null; lang: Lang }) {
  const parts: ReactNode[] = [];
  if (step.stance) parts.push(<Chip key="st" kind="stance" title={stanceLabel(step.stance, charId, lang)}>{step.stance}</Chip>);
  if (step.state) parts.push(<Chip key="state" kind="state" title={lookupText("cmd.stateTip", lang)}>{step.state}</Chip>);
  if (step.alts.length > 1) {
    parts.push(
      <span key="alts" className="fd-alts" title={lookupText("tip.altInput", lang)}>
        {step.alts.map((a, i) => (
          <span key={i} className="fd-alt">
            {i === 1 ? "(" : i > 1 ? "," : null}
            <StepBody step={a} size={size} lang={lang} />
          </span>
        ))}
        )
      </span>,
    );
  } else parts.push(<StepBody key="body" step={step} size={size} lang={lang} />);
  return <span className="fd-step">{parts}</span>;
}

function StepBody({ step, size, lang }: { step: CommandStep; size: number; lang: Lang }) {
  return (
    <>
      {step.dir ? <Arrow dir={step.dir} held={step.dirHold} size={size} /> : null}
      {step.motion.map((d, i) => (
        <Arrow key={i} dir={d} held={false} size={size} />
      ))}
      {step.buttons.length > 0 ? <ButtonPad buttons={step.buttons} size={Math.round(size * 1.3)} /> : null}
      {step.btnHold ? <Chip kind="hold" title={lookupText("cmd.holdTip", lang)}>{lookupText("cmd.hold", lang)}</Chip> : null}
      {step.text ? <Chip kind="text">{step.text}</Chip> : null}
    </>
  );
}

export interface CommandGlyphsProps {
  cmd: string;
  size?: number;
  charId?: string | null;
  moveId?: string | null;
  wrap?: boolean;
  /** Street Fighter 6: the control type to draw. */
  controls?: "classic" | "modern";
}

export function CommandGlyphs({ cmd, size = 15, charId, moveId, wrap = false, controls = "classic" }: CommandGlyphsProps) {
  const lang = useLang();
  const style: CSSProperties = { fontSize: Math.round(size * 0.8), flexWrap: wrap ? "wrap" : "nowrap" };
  if (isSf6Data()) {
    if (controls === "modern") {
      const m = modernCommand(cmd, charId, moveId);
      if (m === "") return <span className="fd-cmd fd-cmd-faint" style={style}>{lookupText("framedata.notModern", lang)}</span>;
      if (m !== undefined) return <span className="fd-cmd fd-cmd-text" style={style}>{modernText(m, lang)}</span>;
    }
    return <span className="fd-cmd fd-cmd-text" style={style}>{lang === "ja" ? classicText(cmd) : cmd}</span>;
  }
  const parsed = parseCommand(cmd);
  if (!parsed.ok && !parsed.stance) return <span className="fd-cmd fd-cmd-text" style={style}>{cmd}</span>;
  // Steps joined by `~` form one group; a group after `:` is a just-frame input.
  const groups: CommandStep[][] = [];
  for (const step of parsed.steps) {
    if (step.delayBefore && groups.length) groups[groups.length - 1].push(step);
    else groups.push([step]);
  }
  return (
    <span className="fd-cmd" style={style} aria-label={cmd} data-cmd={cmd}>
      {parsed.stance ? <Chip kind="stance" title={stanceLabel(parsed.stance, charId, lang)}>{parsed.stance}</Chip> : null}
      {parsed.note ? <Chip kind="note">{parsed.note}</Chip> : null}
      {groups.map((g, i) => {
        const slide = g.length > 1;
        return (
          <span key={i} className="fd-group">
            {i > 0 && !g[0].justBefore ? <span className="fd-sep">,</span> : null}
            {g[0].justBefore ? <Chip kind="just" title={lookupText("tip.just", lang)}>{lookupText("cmd.just", lang)}</Chip> : null}
            {slide ? <b className="fd-bracket" title={lookupText("tip.slide", lang)}>【</b> : null}
            {g.map((s, k) => (
              <StepView key={k} step={s} size={size} charId={charId} lang={lang} />
            ))}
            {slide ? <b className="fd-bracket">】</b> : null}
          </span>
        );
      })}
    </span>
  );
}
