// The recap's share images: 1200 × 630 drawn at twice that resolution into a canvas. Each image is
// drawn once while every drawn text is collected, the web font is loaded for exactly those
// characters (given up after 4 s), and the image is drawn again, so the PNG never shows fallback
// glyphs where the bundled font has them. Colours come from the page's theme at drawing time.
import { calendarLevel } from "../matchlog/stats";
import { dayLevel, formatDuration, hourLevel, insightText, type TextOf } from "../playtime/stats";
import { recordText, usableInsight, type ActivityRecap, type MatchRecap } from "./recap";

export const IMAGE_W = 1200;
export const IMAGE_H = 630;
export const IMAGE_SCALE = 2;
const FONT_WAIT_MS = 4000;
// The bundled Korean face follows the Japanese one so Hangul is drawn from a bundled font too.
export const FONT_STACK = '"Noto Sans JP Variable", "Noto Sans KR Variable", "Hiragino Sans", "Hiragino Kaku Gothic ProN", "Yu Gothic UI", Meiryo, system-ui, sans-serif';
const LEFT = 64;
const RIGHT = IMAGE_W - 64;
const COLUMN = 702;

export interface RecapTheme {
  page: string;
  panel: string;
  deep: string;
  text: string;
  sub: string;
  muted: string;
  line: string;
  online: string;
  onlineSoft: string;
  activity: string;
  activitySoft: string;
  heat: [string, string, string, string];
}

/** The theme variables of the page, read now. */
export function themeFromPage(el: Element = document.documentElement): RecapTheme {
  const css = getComputedStyle(el);
  const v = (name: string, fallback: string) => css.getPropertyValue(name).trim() || fallback;
  return {
    page: v("--surface-page", "#0b0e14"),
    panel: v("--surface-panel", "#141925"),
    deep: v("--surface-deep", "#0f131c"),
    text: v("--text-primary", "#f2f4f8"),
    sub: v("--text-secondary", "#b8c0cc"),
    muted: v("--text-tertiary", "#8a93a3"),
    line: v("--border-neutral", "#2a3140"),
    online: v("--accent-analysis", "rgb(63, 182, 207)"),
    onlineSoft: v("--accent-analysis-soft", "rgba(63, 182, 207, 0.13)"),
    activity: v("--accent-positive", "rgb(92, 196, 120)"),
    activitySoft: v("--accent-positive-soft", "rgba(92, 196, 120, 0.13)"),
    heat: [v("--heat-1", "#1d4d3a"), v("--heat-2", "#2b7a55"), v("--heat-3", "#3fae74"), v("--heat-4", "#6fe39a")],
  };
}

export interface ImageTexts {
  t: TextOf;
  /** "June 2025" in the page language. */
  monthLong: string;
  /** Weekday short names, Monday first. */
  weekdays: string[];
  /** The product's site name, or "" when the build has none. */
  siteName: string;
  charName: (id: string) => string;
  logo: CanvasImageSource | null;
}

const fill = (text: string, values: Record<string, string | number>) => text.replace(/\{(\w+)\}/g, (all, k: string) => (k in values ? String(values[k]) : all));
const font = (size: number, weight: number) => `${weight} ${Math.round(size * 10) / 10}px ${FONT_STACK}`;

type Ctx = CanvasRenderingContext2D;

/** Draws `text` at `size`, reduced (to one decimal) until it fits `max` when it is wider. */
function fitText(ctx: Ctx, text: string, x: number, y: number, size: number, weight: number, max: number, align: CanvasTextAlign = "left"): number {
  ctx.font = font(size, weight);
  let w = ctx.measureText(text).width;
  if (w > max && w > 0) {
    size = Math.floor(size * (max / w) * 10) / 10;
    ctx.font = font(size, weight);
    w = ctx.measureText(text).width;
  }
  ctx.textAlign = align;
  ctx.fillText(text, x, y);
  ctx.textAlign = "left";
  return w;
}

interface Run {
  text: string;
  size: number;
  weight: number;
  gap?: number;
  alpha?: number;
}

/** Runs side by side, all scaled down together to fit `max`; answers the width drawn. */
function drawRuns(ctx: Ctx, runs: Run[], x: number, y: number, max: number): number {
  const widthAt = (scale: number) =>
    runs.reduce((sum, r) => {
      ctx.font = font(r.size * scale, r.weight);
      return sum + ctx.measureText(r.text).width + (r.gap ?? 0) * scale;
    }, 0);
  let scale = 1;
  const full = widthAt(1);
  if (full > max && full > 0) scale = Math.floor((max / full) * 1000) / 1000;
  let at = x;
  for (const r of runs) {
    ctx.font = font(r.size * scale, r.weight);
    ctx.globalAlpha = r.alpha ?? 1;
    ctx.fillText(r.text, at, y);
    at += ctx.measureText(r.text).width + (r.gap ?? 0) * scale;
  }
  ctx.globalAlpha = 1;
  return at - x;
}

/** A value as digits (large) and units (small) runs: "12h 5m" → 12, h, 5, m. */
function valueRuns(text: string, big: number, bigWeight: number, small: number, smallWeight: number): Run[] {
  return (text.match(/[0-9][0-9.,]*|[^0-9]+/g) ?? []).map((part) => (/^[0-9]/.test(part) ? { text: part, size: big, weight: bigWeight } : { text: part, size: small, weight: smallWeight }));
}

function roundRect(ctx: Ctx, x: number, y: number, w: number, h: number, r: number) {
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, r);
}

function frame(ctx: Ctx, theme: RecapTheme, x: ImageTexts, accentSoft: string, label: string) {
  ctx.fillStyle = theme.page;
  ctx.fillRect(0, 0, IMAGE_W, IMAGE_H);
  const glow = ctx.createRadialGradient(0, 0, 0, 0, 0, 900);
  glow.addColorStop(0, accentSoft);
  glow.addColorStop(1, "rgba(0, 0, 0, 0)");
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, IMAGE_W, IMAGE_H);
  ctx.fillStyle = theme.panel;
  roundRect(ctx, 64, 44, 46, 46, 11);
  ctx.fill();
  if (x.logo) {
    try {
      ctx.drawImage(x.logo, 70, 50, 34, 34);
    } catch {
      // a logo that cannot be drawn leaves the box empty
    }
  }
  ctx.fillStyle = theme.text;
  ctx.font = font(26, 700);
  ctx.fillText("TORAVEL", 124, 76);
  const w = ctx.measureText("TORAVEL").width;
  ctx.fillStyle = theme.sub;
  fitText(ctx, label, 124 + w + 14, 76, 20, 600, 300);
  ctx.fillStyle = theme.text;
  fitText(ctx, x.monthLong, RIGHT, 76, 24, 700, 360, "right");
  if (x.siteName) {
    ctx.fillStyle = theme.muted;
    fitText(ctx, x.siteName, RIGHT, 586, 19, 600, 330, "right");
  }
}

function heads(ctx: Ctx, theme: RecapTheme, head: string) {
  ctx.fillStyle = theme.text;
  ctx.font = font(44, 800);
  ctx.fillText("TEKKEN 8", LEFT, 152);
  ctx.fillStyle = theme.sub;
  fitText(ctx, head, LEFT, 188, 24, 600, COLUMN);
}

interface Stat {
  label: string;
  value: Run[];
  color?: string;
}

function statsRow(ctx: Ctx, theme: RecapTheme, stats: Stat[]) {
  const widths = stats.map((s) => {
    ctx.font = font(19, 400);
    const lw = ctx.measureText(s.label).width;
    const vw = s.value.reduce((sum, r) => {
      ctx.font = font(r.size, r.weight);
      return sum + ctx.measureText(r.text).width;
    }, 0);
    return Math.max(lw, vw);
  });
  const used = widths.reduce((a, b) => a + b, 0);
  const spacing = stats.length > 1 ? Math.min(40, Math.max(20, (COLUMN - used) / (stats.length - 1))) : 0;
  const scale = used + spacing * (stats.length - 1) > COLUMN ? (COLUMN - spacing * (stats.length - 1)) / used : 1;
  let x = LEFT;
  stats.forEach((s, i) => {
    const w = widths[i] * scale;
    ctx.fillStyle = theme.sub;
    fitText(ctx, s.label, x, 344, 19 * Math.min(1, scale), 400, w);
    ctx.fillStyle = s.color ?? theme.text;
    drawRuns(ctx, s.value.map((r) => ({ ...r, size: r.size * Math.min(1, scale) })), x, 386, w);
    x += w + spacing;
  });
}

function calendar(ctx: Ctx, theme: RecapTheme, x: ImageTexts, lead: number, levels: (number | null)[], legend: string[]) {
  const left = 806;
  ctx.fillStyle = theme.muted;
  x.weekdays.forEach((name, i) => fitText(ctx, name, left + i * 48 + 21, 134, 14, 600, 42, "center"));
  levels.forEach((level, day) => {
    const cell = lead + day;
    const cx = left + (cell % 7) * 48;
    const cy = 148 + Math.floor(cell / 7) * 48;
    roundRect(ctx, cx, cy, 42, 42, 7);
    if (level === null) {
      ctx.setLineDash([4, 3]);
      ctx.strokeStyle = theme.line;
      ctx.lineWidth = 1.5;
      ctx.stroke();
      ctx.setLineDash([]);
    } else {
      ctx.fillStyle = level > 0 ? theme.heat[level - 1] : theme.deep;
      ctx.fill();
    }
    ctx.fillStyle = level !== null && level >= 3 ? theme.page : theme.muted;
    ctx.font = font(12, 600);
    ctx.fillText(String(day + 1), cx + 6, cy + 16);
  });
  const rows = Math.ceil((lead + levels.length) / 7);
  const top = 148 + rows * 48 + 18;
  ctx.font = font(14, 400);
  const widest = Math.max(...legend.map((l) => ctx.measureText(l).width));
  const columns = widest + 23 <= 160 && rows <= 5 ? 2 : 1;
  const perColumn = Math.ceil(legend.length / columns);
  legend.forEach((text, i) => {
    const col = Math.floor(i / perColumn);
    const row = i % perColumn;
    const lx = left + col * 170;
    const ly = top + row * 26;
    ctx.fillStyle = i > 0 ? theme.heat[i - 1] : theme.deep;
    roundRect(ctx, lx, ly - 12, 15, 15, 3);
    ctx.fill();
    ctx.strokeStyle = theme.line;
    ctx.lineWidth = 1;
    ctx.stroke();
    ctx.fillStyle = theme.sub;
    fitText(ctx, text, lx + 23, ly, 14, 400, columns === 2 ? 140 : 300);
  });
}

function headText(t: TextOf, key: "activity" | "online", partial: boolean, monthLong: string, to: number): string {
  const base = key === "activity" ? "recap.img.activityHead" : "recap.img.onlineHead";
  return fill(t(partial ? base + "Partial" : base), { month: monthLong, from: 1, to });
}

export function drawOnlineImage(ctx: Ctx, r: MatchRecap, theme: RecapTheme, x: ImageTexts): void {
  const { t } = x;
  frame(ctx, theme, x, theme.onlineSoft, t("recap.online"));
  const soFar = r.perDayGames.filter((v) => v !== null).length;
  heads(ctx, theme, headText(t, "online", r.partial, x.monthLong, soFar));
  ctx.fillStyle = theme.online;
  const runs: Run[] = [
    { text: String(r.win), size: 112, weight: 800 },
    { text: t("recap.img.win"), size: 56, weight: 700, gap: 18 },
    { text: String(r.loss), size: 112, weight: 800 },
    { text: t("recap.img.loss"), size: 56, weight: 700 },
  ];
  if (r.draw > 0) {
    runs[3].gap = 14;
    runs.push({ text: String(r.draw), size: 74, weight: 800, alpha: 0.85 }, { text: t("recap.img.draw"), size: 42, weight: 700, alpha: 0.85 });
  }
  drawRuns(ctx, runs, LEFT, 298, COLUMN);
  const stats: Stat[] = [
    { label: t("recap.img.rate"), value: r.rate === null ? [{ text: "—", size: 34, weight: 700 }] : [{ text: String(r.rate), size: 34, weight: 700 }, { text: "%", size: 19, weight: 600 }], color: theme.online },
    { label: t("recap.img.matches"), value: valueRuns(fill(t("recap.img.valMatches"), { n: r.matches }), 34, 700, 19, 600) },
    { label: t("recap.img.games"), value: valueRuns(fill(t("recap.img.valGames"), { n: r.games }), 34, 700, 19, 600) },
  ];
  const most = r.mostPlayed ? x.charName(r.mostPlayed) : "";
  if (most) stats.push({ label: t("recap.img.mostPlayed"), value: [{ text: most, size: 28, weight: 700 }] });
  statsRow(ctx, theme, stats);
  if (r.top.length) {
    const first = 586 - 32 * (r.top.length - 1);
    ctx.fillStyle = theme.sub;
    fitText(ctx, t("recap.img.topOpp"), LEFT, first - 34, 17, 600, 460);
    r.top.forEach((o, i) => {
      const y = first + 32 * i;
      ctx.fillStyle = theme.text;
      fitText(ctx, x.charName(o.charId), LEFT, y, 21, 700, 150);
      ctx.fillStyle = theme.sub;
      fitText(ctx, fill(t(o.matches === 1 ? "logpage.nMatchOne" : "logpage.nMatches"), { n: o.matches }), LEFT + 160, y, 18, 400, 130);
      ctx.fillStyle = theme.text;
      fitText(ctx, recordText({ win: o.win, loss: o.loss, draw: o.draw }, t), LEFT + 460, y, 20, 700, 160, "right");
      ctx.fillStyle = theme.line;
      ctx.fillRect(LEFT, y + 9, 460, 1);
    });
  }
  calendar(
    ctx,
    theme,
    x,
    r.lead,
    r.perDayGames.map((g) => (g === null ? null : calendarLevel(g))),
    [0, 1, 2, 3, 4].map((i) => t("logpage.gameLevel" + i)),
  );
}

export function drawActivityImage(ctx: Ctx, r: ActivityRecap, theme: RecapTheme, x: ImageTexts): void {
  const { t } = x;
  frame(ctx, theme, x, theme.activitySoft, t("playtime.title"));
  heads(ctx, theme, headText(t, "activity", r.partial, x.monthLong, r.countedDays));
  ctx.fillStyle = theme.activity;
  drawRuns(ctx, valueRuns(formatDuration(r.total, t), 112, 800, 56, 700), LEFT, 298, COLUMN);
  const days = fill(t("recap.img.valDays"), { n: r.openedDays, d: r.countedDays });
  const firstNumber = days.match(/^[^0-9]*[0-9]+/)?.[0] ?? days;
  statsRow(ctx, theme, [
    { label: t("playtime.openedDays"), value: [{ text: firstNumber, size: 34, weight: 700 }, { text: days.slice(firstNumber.length), size: 19, weight: 600 }] },
    { label: t("playtime.dailyAverage"), value: valueRuns(formatDuration(r.average, t), 34, 700, 19, 600) },
    { label: t("playtime.longest"), value: valueRuns(formatDuration(r.longest, t), 34, 700, 19, 600) },
  ]);
  const pattern = usableInsight(r.insight);
  ctx.fillStyle = pattern ? theme.activity : theme.sub;
  ctx.font = font(15, 400);
  const noteW = ctx.measureText(t("recap.img.hourNote")).width;
  fitText(ctx, pattern ? insightText(pattern, t) : t("playtime.byHour"), LEFT, 432, 17, 700, COLUMN - noteW - 16);
  ctx.fillStyle = theme.muted;
  fitText(ctx, t("recap.img.hourNote"), LEFT + COLUMN, 432, 15, 400, 300, "right");
  const labelW = 44;
  const cellW = (COLUMN - labelW) / 24;
  r.hourAvg.forEach((row, w) => {
    const y = 446 + w * 16;
    ctx.fillStyle = theme.muted;
    fitText(ctx, x.weekdays[w], LEFT, y + 12, 11, 600, labelW - 6);
    row.forEach((ms, h) => {
      const level = hourLevel(ms);
      ctx.fillStyle = level > 0 ? theme.heat[level - 1] : theme.deep;
      roundRect(ctx, LEFT + labelW + h * cellW, y, cellW - 2, 13, 2);
      ctx.fill();
    });
  });
  ctx.fillStyle = theme.muted;
  for (const h of [0, 6, 12, 18, 24]) fitText(ctx, String(h), LEFT + labelW + h * cellW - (h === 24 ? 2 : 0), 446 + 7 * 16 + 12, 11, 400, 30, h === 0 ? "left" : h === 24 ? "right" : "center");
  calendar(
    ctx,
    theme,
    x,
    r.lead,
    r.perDay.map((ms) => (ms === null ? null : dayLevel(ms))),
    [t("playtime.none"), t("playtime.level1"), t("playtime.level2"), t("playtime.level3"), t("playtime.level4")],
  );
}

// ---- rendering with the fonts of the drawn glyphs ----

/** A context that records what is drawn as text, for loading the font faces those characters need. */
function recordTexts(ctx: Ctx, into: Set<string>): Ctx {
  return new Proxy(ctx, {
    get(target, prop) {
      if (prop === "fillText") return (text: string, px: number, py: number, max?: number) => (into.add(text), max === undefined ? target.fillText(text, px, py) : target.fillText(text, px, py, max));
      const v = Reflect.get(target, prop, target);
      return typeof v === "function" ? v.bind(target) : v;
    },
    set(target, prop, value) {
      return Reflect.set(target, prop, value, target);
    },
  });
}

async function loadFontsFor(texts: Set<string>): Promise<void> {
  const fonts = (globalThis as { document?: Document }).document?.fonts;
  if (!fonts || texts.size === 0) return;
  const all = [...texts].join("");
  const loads = [400, 600, 700, 800].map((w) => fonts.load(`${w} 20px "Noto Sans JP Variable"`, all).catch(() => []));
  loads.push(...[400, 700].map((w) => fonts.load(`${w} 20px "Noto Sans KR Variable"`, all).catch(() => [])));
  let timer: ReturnType<typeof setTimeout> | undefined;
  await Promise.race([Promise.all(loads), new Promise((r) => (timer = setTimeout(r, FONT_WAIT_MS)))]);
  clearTimeout(timer);
}

export type Drawer = (ctx: Ctx) => void;

function canvasOf(rows: number): { canvas: HTMLCanvasElement; ctx: Ctx } {
  const canvas = document.createElement("canvas");
  canvas.width = IMAGE_W * IMAGE_SCALE;
  canvas.height = IMAGE_H * IMAGE_SCALE * rows;
  const ctx = canvas.getContext("2d");
  if (!ctx) throw new Error("no 2d context");
  return { canvas, ctx };
}

function drawLayer(ctx: Ctx, layer: Drawer): void {
  ctx.setTransform(IMAGE_SCALE, 0, 0, IMAGE_SCALE, 0, 0);
  ctx.textBaseline = "alphabetic";
  layer(ctx);
}

const pngOf = (canvas: HTMLCanvasElement) => new Promise<Blob>((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error("no image"))), "image/png"));

/**
 * The PNG of each image, and of all of them stacked (when there are several): every image is drawn
 * once to collect its texts, the fonts are loaded once for all of them, and each is drawn again.
 */
export async function renderPngs(layers: Drawer[]): Promise<{ each: Blob[]; stacked: Blob | null }> {
  const texts = new Set<string>();
  const probe = canvasOf(1);
  for (const layer of layers) drawLayer(recordTexts(probe.ctx, texts), layer);
  await loadFontsFor(texts);
  const drawn = layers.map((layer) => {
    const c = canvasOf(1);
    drawLayer(c.ctx, layer);
    return c.canvas;
  });
  let stacked: Blob | null = null;
  if (drawn.length > 1) {
    const all = canvasOf(drawn.length);
    drawn.forEach((c, i) => all.ctx.drawImage(c, 0, IMAGE_H * IMAGE_SCALE * i));
    stacked = await pngOf(all.canvas);
  }
  return { each: await Promise.all(drawn.map(pngOf)), stacked };
}

/** The product logo as an image for the canvas, or null when it cannot be loaded. */
export function loadLogo(src = "/logo.svg"): Promise<HTMLImageElement | null> {
  return new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => resolve(null);
    img.src = src;
  });
}
