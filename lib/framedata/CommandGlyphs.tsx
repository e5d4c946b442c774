// A command drawn as arrows, four-dot button pads and small chips, as the game's move list shows it.
import { memo, type CSSProperties, type ReactNode } from "react";
import "./framedata.css";
import { useLang } from "../texts/useTexts";
import { lookupText, type Lang } from "../texts/texts";
import { parseCommand, type CommandStep } from "./commandNotation";
import { isSf6Data } from "./dataSource";
import { classicText, modernCommand, modernText } from "./sf6Commands";
import { stanceLabel } from "./stanceGlossary";

// Every glyph is one box painting a small SVG picture as its background: a sheet with hundreds of
// commands then has no SVG elements of its own to lay out and paint, only images drawn in line with
// the text. The pictures are made once per shape and shared by every box that shows it.
const ARROW_COLOUR = "#dfe6f2";
const DOT_OFF = { fill: "#3a4356", stroke: "#566075" };
const DOT_ON = { fill: "#f3f6fb", stroke: "#f3f6fb" };
const ARROW_POINTS: ReadonlyArray<[number, number]> = [[2, 8], [11, 8], [11, 3.5], [18.5, 10], [11, 16.5], [11, 12], [2, 12]];
const STAR_POINTS = "10,2 12.2,7.6 18.2,7.8 13.4,11.6 15.1,17.4 10,14 4.9,17.4 6.6,11.6 1.8,7.8 7.8,7.6";
const ROTATION: Readonly<Record<string, number>> = { f: 0, df: 45, d: 90, db: 135, b: 180, ub: 225, u: 270, uf: 315 };
const BUTTON_NAMES = ["", "LP", "RP", "LK", "RK"];
const DOTS: ReadonlyArray<[number, number, number]> = [
  [1, 5.2, 7],
  [2, 13.8, 4.4],
  [3, 6.4, 15.6],
  [4, 15, 13],
];

const num = (v: number) => String(Math.round(v * 1000) / 1000);
const pictures = new Map<string, string>();
function picture(key: string, body: () => string): string {
  let url = pictures.get(key);
  if (url === undefined) {
    const svg = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 20 20">${body()}</svg>`;
    url = `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
    pictures.set(key, url);
  }
  return url;
}

function arrowPicture(dir: string, held: boolean): string {
  if (dir === "n") return picture("n", () => `<polygon points="${STAR_POINTS}" fill="none" stroke="${ARROW_COLOUR}" stroke-width="1.4"/>`);
  const d = dir in ROTATION ? dir : "f";
  return picture(`${d}${held ? "h" : ""}`, () => {
    // The points turned about the centre for the direction.
    const a = (ROTATION[d] * Math.PI) / 180;
    const [c, s] = [Math.cos(a), Math.sin(a)];
    const pts = ARROW_POINTS.map(([x, y]) => `${num(10 + (x - 10) * c - (y - 10) * s)},${num(10 + (x - 10) * s + (y - 10) * c)}`).join(" ");
    const fill = held ? "none" : ARROW_COLOUR;
    return `<polygon points="${pts}" fill="${fill}" stroke="${ARROW_COLOUR}" stroke-width="${held ? 1.4 : 0.6}" stroke-linejoin="round"/>`;
  });
}

function padPicture(buttons: readonly number[]): string {
  const on = DOTS.filter(([b]) => buttons.includes(b));
  return picture(`pad${on.map(([b]) => b).join("")}`, () =>
    DOTS.map(([b, x, y]) => {
      const c = buttons.includes(b) ? DOT_ON : DOT_OFF;
      return `<circle cx="${x}" cy="${y}" r="3.6" fill="${c.fill}" stroke="${c.stroke}" stroke-width="0.6"/>`;
    }).join(""),
  );
}

const glyphStyle = (size: number, image: string): CSSProperties => ({ width: size, height: size, backgroundImage: image });

// The glyphs are plain elements made by the functions below rather than components of their own: a
// sheet draws hundreds of commands, and a component per arrow, pad and step is that many more
// pieces for React to make and compare, for the same elements on the page.
function arrowEl(dir: string, held: boolean, size: number, key?: string | number) {
  return (
    <span
      key={key}
      className="fd-glyph fd-arrow"
      data-dir={dir}
      data-held={held && dir !== "n" ? "1" : undefined}
      aria-hidden
      style={glyphStyle(size, arrowPicture(dir, held))}
    />
  );
}

function padEl(buttons: readonly number[], size: number, key?: string) {
  const tip = [...buttons].sort((a, b) => a - b).map((b) => BUTTON_NAMES[b]).join("+");
  return <span key={key} className="fd-glyph fd-btnpad" role="img" aria-label={tip} title={tip} style={glyphStyle(size, padPicture(buttons))} />;
}

export function Arrow({ dir, held, size }: { dir: string; held: boolean; size: number }) {
  return arrowEl(dir, held, size);
}

export function ButtonPad({ buttons, size }: { buttons: readonly number[]; size: number }) {
  return padEl(buttons, size);
}

function chip(kind: string, title: string | undefined, children: ReactNode, key?: string) {
  return (
    <span key={key} className={`fd-chip fd-chip-${kind}`} title={title}>
      {children}
    </span>
  );
}

function stepView(step: CommandStep, size: number, charId: string | null | undefined, lang: Lang, key: number) {
  const parts: ReactNode[] = [];
  if (step.stance) parts.push(chip("stance", stanceLabel(step.stance, charId, lang), step.stance, "st"));
  if (step.state) parts.push(chip("state", lookupText("cmd.stateTip", lang), step.state, "state"));
  if (step.alts.length > 1) {
    parts.push(
      <span key="alts" className="fd-alts" title={lookupText("tip.altInput", lang)}>
        {step.alts.map((a, i) => (
          <span key={i} className="fd-alt">
            {i === 1 ? "(" : i > 1 ? "," : null}
            {stepBody(a, size, lang)}
          </span>
        ))}
        )
      </span>,
    );
  } else parts.push(...stepBody(step, size, lang));
  return (
    <span key={key} className="fd-step">
      {parts}
    </span>
  );
}

/** A step's arrows, pad and chips, each keyed by its place. */
function stepBody(step: CommandStep, size: number, lang: Lang): ReactNode[] {
  const out: ReactNode[] = [];
  if (step.dir) out.push(arrowEl(step.dir, step.dirHold, size, "dir"));
  step.motion.forEach((d, i) => out.push(arrowEl(d, false, size, `m${i}`)));
  if (step.buttons.length > 0) out.push(padEl(step.buttons, Math.round(size * 1.3), "pad"));
  if (step.btnHold) out.push(chip("hold", lookupText("cmd.holdTip", lang), lookupText("cmd.hold", lang), "hold"));
  if (step.text) out.push(chip("text", undefined, step.text, "text"));
  return out;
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

/** Drawn again only when its own props change: a list re-rendered for other reasons keeps its glyphs. */
export const CommandGlyphs = memo(CommandGlyphsBody);

function CommandGlyphsBody({ cmd, size = 15, charId, moveId, wrap = false, controls = "classic" }: CommandGlyphsProps) {
  const lang = useLang();
  const style: CSSProperties = { fontSize: Math.round(size * 0.8) };
  // A command that does not fit its column goes on over more lines, never cut.
  const w = wrap ? " fd-cmd-wrap" : "";
  if (isSf6Data()) {
    if (controls === "modern") {
      const m = modernCommand(cmd, charId, moveId);
      if (m === "") return <span className={`fd-cmd fd-cmd-faint${w}`} style={style}>{lookupText("framedata.notModern", lang)}</span>;
      if (m !== undefined) return <span className={`fd-cmd fd-cmd-text${w}`} style={style}>{modernText(m, lang)}</span>;
    }
    return <span className={`fd-cmd fd-cmd-text${w}`} style={style}>{lang === "ja" ? classicText(cmd) : cmd}</span>;
  }
  const parsed = parseCommand(cmd);
  if (!parsed.ok && !parsed.stance) return <span className={`fd-cmd fd-cmd-text${w}`} style={style}>{cmd}</span>;
  // Steps joined by `~` form one group; a group after `:` is a just-frame input.
  const groups: CommandStep[][] = [];
  for (const step of parsed.steps) {
    if (step.delayBefore && groups.length) groups[groups.length - 1].push(step);
    else groups.push([step]);
  }
  return (
    <span className={`fd-cmd${w}`} style={style} aria-label={cmd} data-cmd={cmd}>
      {parsed.stance ? chip("stance", stanceLabel(parsed.stance, charId, lang), parsed.stance) : null}
      {parsed.note ? chip("note", undefined, parsed.note) : null}
      {groups.map((g, i) => {
        const slide = g.length > 1;
        return (
          <span key={i} className="fd-group">
            {i > 0 && !g[0].justBefore ? <span className="fd-sep">,</span> : null}
            {g[0].justBefore ? chip("just", lookupText("tip.just", lang), lookupText("cmd.just", lang)) : null}
            {slide ? <b className="fd-bracket" title={lookupText("tip.slide", lang)}>【</b> : null}
            {g.map((s, k) => stepView(s, size, charId, lang, k))}
            {slide ? <b className="fd-bracket">】</b> : null}
          </span>
        );
      })}
    </span>
  );
}
