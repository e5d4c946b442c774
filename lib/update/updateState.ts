// The pending update and the update prompt's open state, shared by the frame's prompt, the
// header chip and the settings page. The schedule (first check, hourly re-checks, focus) is here too.
import {
  checkForUpdate,
  isPackagedBuild,
  isWindowVisible,
  onWindowFocusChanged,
  type UpdateOffer,
} from "../bridge/backendBridge";
import { metricsQuiet } from "../telemetry/analytics";

export const FIRST_CHECK_MS = 2_500;
export const RECHECK_MS = 3_600_000;
export const RESHOW_MS = 21_600_000;

export type PendingUpdate = UpdateOffer;
export type ManualCheckResult = "store" | "found" | "latest" | "failed";

export interface UpdateDeps {
  check(recheck: boolean): Promise<PendingUpdate | null>;
  isVisible(): Promise<boolean>;
  isStore(): boolean;
  now(): number;
}

export interface UpdateState {
  subscribe(cb: () => void): () => void;
  pending(): PendingUpdate | null;
  isOpen(): boolean;
  openDialog(): void;
  closeDialog(): void;
  check(recheck: boolean): Promise<void>;
  isDue(): boolean;
  showIfDue(): void;
  manualCheck(): Promise<ManualCheckResult>;
}

export function createUpdateState(deps: UpdateDeps): UpdateState {
  let pending: PendingUpdate | null = null;
  let open = false;
  let lastShownVersion: string | null = null;
  let lastShownAt = 0;
  const subs = new Set<() => void>();
  const notify = () => {
    for (const cb of [...subs]) cb();
  };
  const setPending = (u: PendingUpdate) => {
    if (open || (pending && pending.version === u.version)) return;
    pending = u;
    notify();
  };
  const state: UpdateState = {
    subscribe(cb) {
      subs.add(cb);
      return () => {
        subs.delete(cb);
      };
    },
    pending: () => pending,
    isOpen: () => open,
    openDialog() {
      if (!pending || open) return;
      open = true;
      lastShownVersion = pending.version;
      lastShownAt = deps.now();
      notify();
    },
    closeDialog() {
      if (!open) return;
      open = false;
      notify();
    },
    isDue() {
      if (!pending || open) return false;
      return pending.version !== lastShownVersion || deps.now() - lastShownAt >= RESHOW_MS;
    },
    showIfDue() {
      if (state.isDue()) state.openDialog();
    },
    async check(recheck) {
      let found: PendingUpdate | null;
      try {
        found = await deps.check(recheck);
      } catch {
        return; // the next hourly or manual check tries again
      }
      if (!found) return;
      setPending(found);
      if (recheck || !state.isDue()) return;
      let visible = true;
      try {
        visible = await deps.isVisible();
      } catch {
        visible = true;
      }
      if (visible) state.showIfDue();
    },
    async manualCheck() {
      if (deps.isStore()) return "store";
      let found: PendingUpdate | null;
      try {
        found = await deps.check(true);
      } catch {
        return "failed";
      }
      if (found) {
        setPending(found);
        state.openDialog();
        return "found";
      }
      pending = null;
      open = false;
      notify();
      return "latest";
    },
  };
  return state;
}

/** Development machines tell the update server so: the quiet ones (the SF6 build, or no usage metrics). */
const devMachine = (): boolean => metricsQuiet();

export const updateState: UpdateState = createUpdateState({
  check: (recheck) => checkForUpdate({ devMachine: devMachine(), recheck }),
  isVisible: isWindowVisible,
  isStore: isPackagedBuild,
  now: () => Date.now(),
});

export interface ScheduleDeps {
  setTimeout: (fn: () => void, ms: number) => unknown;
  clearTimeout: (id: unknown) => void;
  setInterval: (fn: () => void, ms: number) => unknown;
  clearInterval: (id: unknown) => void;
  onFocus: (cb: (focused: boolean) => void) => Promise<() => void>;
  isStore: () => boolean;
}

const browserSchedule: ScheduleDeps = {
  setTimeout: (fn, ms) => setTimeout(fn, ms),
  clearTimeout: (id) => clearTimeout(id as ReturnType<typeof setTimeout>),
  setInterval: (fn, ms) => setInterval(fn, ms),
  clearInterval: (id) => clearInterval(id as ReturnType<typeof setInterval>),
  onFocus: onWindowFocusChanged,
  isStore: isPackagedBuild,
};

/** First check 2.5 s after mounting, a re-check every hour, and show-if-due on every focus gain. */
export function startUpdateSchedule(state: UpdateState = updateState, deps: ScheduleDeps = browserSchedule): () => void {
  if (deps.isStore()) return () => {};
  const first = deps.setTimeout(() => void state.check(false), FIRST_CHECK_MS);
  const hourly = deps.setInterval(() => void state.check(true), RECHECK_MS);
  let unlisten: (() => void) | null = null;
  let stopped = false;
  void deps.onFocus((focused) => {
    if (focused) state.showIfDue();
  }).then((un) => {
    if (stopped) un();
    else unlisten = un;
  });
  return () => {
    stopped = true;
    deps.clearTimeout(first);
    deps.clearInterval(hourly);
    unlisten?.();
  };
}
