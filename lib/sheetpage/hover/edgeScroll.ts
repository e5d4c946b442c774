// The page scrolls by itself while a move, a line or a card is dragged near the top or bottom of the
// window. The speed rule and the per-frame step are pure; `startEdgeScroll` drives them.

export const EDGE_BAND = 96;
export const SPEED_MIN = 180;
export const SPEED_MAX = 2800;
export const FRAME_CAP_MS = 50;
export const OVERSCROLL = 12;
export const IDLE_STOP_MS = 700;
export const WHEEL_PAUSE_MS = 600;

/**
 * Signed speed in px/s for a pointer at `y`: negative within the band under the top edge (which
 * starts below a sticky header), positive within the band over the bottom edge, else 0.
 */
export function edgeSpeed(y: number, top: number, bottom: number): number {
  const speedAt = (depth: number) => SPEED_MIN + (SPEED_MAX - SPEED_MIN) * Math.min(1, Math.max(0, depth) / EDGE_BAND);
  if (y < top + EDGE_BAND) return -speedAt(top + EDGE_BAND - y);
  if (y > bottom - EDGE_BAND) return speedAt(y - (bottom - EDGE_BAND));
  return 0;
}

export interface ScrollStep {
  /** Whole pixels to scroll now. */
  px: number;
  /** The fraction carried to the next frame. */
  carry: number;
}

/**
 * One animation frame: speed × frame time (capped at 50 ms) plus the carried fraction, kept within
 * the drop area's edges (12 px past them at most).
 */
export function scrollStep(
  speed: number,
  dtMs: number,
  carry: number,
  limits: { scrollY: number; areaTop: number; areaBottom: number; viewTop: number; viewBottom: number },
): ScrollStep {
  const want = (speed * Math.min(dtMs, FRAME_CAP_MS)) / 1000 + carry;
  const whole = want < 0 ? Math.ceil(want) : Math.floor(want);
  let px = whole;
  // The area's top may come at most 12 px below the view's top, its bottom 12 px above the view's bottom.
  const maxUp = Math.max(0, limits.viewTop - limits.areaTop + OVERSCROLL);
  const maxDown = Math.max(0, limits.areaBottom - limits.viewBottom + OVERSCROLL);
  if (px < 0) px = -Math.min(-px, maxUp, limits.scrollY);
  else px = Math.min(px, maxDown);
  // A step cut short at an edge carries nothing over.
  return { px, carry: px === whole ? want - whole : 0 };
}

export interface EdgeScrollOptions {
  /** The drop area the scroll keeps in view (the cards area, and for drags the move list). */
  area: () => HTMLElement | null;
  /** The bottom of the sticky header: the top band starts there. */
  headerBottom?: () => number;
  /** Pointer drags: how the pointer position is sent again after each scroll. */
  resendPointer?: (x: number, y: number) => void;
  /** HTML drags stop when no drag-over came for 700 ms; pointer drags run until stopped. */
  kind: "drag" | "pointer";
  now?: () => number;
  raf?: (cb: (t: number) => void) => number;
  caf?: (id: number) => void;
  scroller?: { scrollBy(x: number, y: number): void; readonly scrollY: number; readonly innerHeight: number };
}

export interface EdgeScroll {
  /** Report the pointer (each dragover or pointermove). */
  move(x: number, y: number): void;
  stop(): void;
}

/** Starts the auto-scroll of one drag; `stop` ends it and clears any text selection of a pointer drag. */
export function startEdgeScroll(o: EdgeScrollOptions): EdgeScroll {
  const now = o.now ?? (() => performance.now());
  const raf = o.raf ?? ((cb) => requestAnimationFrame(cb));
  const caf = o.caf ?? ((id) => cancelAnimationFrame(id));
  const win = o.scroller ?? window;
  let x = 0;
  let y = -1;
  let lastMove = now();
  let wheelAt = -Infinity;
  let carry = 0;
  let last: number | null = null;
  let frame: number | null = null;
  let stopped = false;
  const onWheel = () => (wheelAt = now());
  const onSelect = (e: Event) => e.preventDefault();
  window.addEventListener("wheel", onWheel, { passive: true });
  if (o.kind === "pointer") document.addEventListener("selectstart", onSelect);

  const tick = (t: number) => {
    frame = null;
    if (stopped) return;
    const dt = last === null ? 16 : t - last;
    last = t;
    const at = now();
    if (o.kind === "drag" && at - lastMove > IDLE_STOP_MS) {
      carry = 0;
      last = null;
      return;
    }
    const area = o.area();
    const top = o.headerBottom?.() ?? 0;
    const speed = y < 0 || at - wheelAt < WHEEL_PAUSE_MS ? 0 : edgeSpeed(y, top, win.innerHeight);
    if (speed !== 0 && area) {
      const r = area.getBoundingClientRect();
      const step = scrollStep(speed, dt, carry, { scrollY: win.scrollY, areaTop: r.top, areaBottom: r.bottom, viewTop: top, viewBottom: win.innerHeight });
      carry = step.carry;
      if (step.px !== 0) {
        win.scrollBy(0, step.px);
        o.resendPointer?.(x, y);
      }
    } else carry = 0;
    frame = raf(tick);
  };

  return {
    move(nx, ny) {
      x = nx;
      y = ny;
      lastMove = now();
      if (frame === null && !stopped) frame = raf(tick);
    },
    stop() {
      stopped = true;
      if (frame !== null) caf(frame);
      window.removeEventListener("wheel", onWheel);
      if (o.kind === "pointer") {
        document.removeEventListener("selectstart", onSelect);
        window.getSelection?.()?.removeAllRanges();
      }
    },
  };
}
