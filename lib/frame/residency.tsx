// Keeps the settings' residency in step with the native side at every start, switches it on once
// by default, follows the Windows start-up setting of the packaged build, and explains the tray once.
import { useEffect } from "react";
import {
  getPackagedAutostartState,
  isDesktopShell,
  notifyUiReady,
  setResidency,
} from "../bridge/backendBridge";
import { patchSettings, readSettings } from "../store/localStore";
import { currentLang, lookupText } from "../texts/texts";
import { noticeOnScreen } from "./notices";
import { openStartupLatch, waitStartupLatch } from "./startupLatch";
import { showToast } from "./toast";
import { RESIDENCY_EXTERNAL_EVENT } from "../bridge/windowEvents";

/** The native side tries to bring the tray up again five times, 3 s apart, after a failed start. */
export const TRAY_RETRY_WINDOW_MS = 5 * 3000;
/** How often the start-up residency switch is tried again while the tray may still appear. */
export const RESIDENCY_RETRY_MS = 5000;

type Decision = "done" | "excluded" | "alreadyOn" | "turnedOn";

export function decideResidencyDefault(s: Record<string, unknown>): { decision: Decision; patch: Record<string, unknown> | null } {
  if (s.residencyDefaultOnV1 === true) return { decision: "done", patch: null };
  if (s.residency === false) return { decision: "excluded", patch: { residencyDefaultOnV1: true } };
  if (s.residency === true) return { decision: "alreadyOn", patch: { residencyDefaultOnV1: true, residencyIntroSeenV1: true } };
  return { decision: "turnedOn", patch: { residencyDefaultOnV1: true } };
}

export function opinionOfStartupState(state: string | null): boolean | null {
  if (state === "enabled") return true;
  if (state === "disabledByUser") return false;
  return null;
}

function pageLang(): "ja" | "en" {
  return currentLang(readSettings()) === "ja" ? "ja" : "en";
}

/** `report` receives the usage events of the start-up decision (the composition root hands it the analytics). */
export function ResidencySync({ report }: { report: (name: string, props: { source: string }) => void }) {
  useEffect(() => {
    if (!isDesktopShell()) {
      openStartupLatch();
      return;
    }
    let alive = true;
    const lang = pageLang();

    const syncPackagedResidency = async () => {
      const state = await getPackagedAutostartState().catch(() => null);
      if (!alive) return;
      const opinion = opinionOfStartupState(state);
      if (opinion === null) return;
      if ((readSettings().residency === true) !== opinion) {
        patchSettings({ residency: opinion, residencyDefaultOnApplied: opinion });
        await setResidency(opinion, lang).catch(() => false);
        if (!alive) return;
      }
      window.dispatchEvent(new CustomEvent(RESIDENCY_EXTERNAL_EVENT, { detail: opinion }));
    };

    const onFocus = () => void syncPackagedResidency();
    const onVisible = () => {
      if (document.visibilityState === "visible") void syncPackagedResidency();
    };
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onVisible);
    const timer = setInterval(() => {
      if (!document.hasFocus()) void syncPackagedResidency();
    }, 2000);

    const turnOff = async () => {
      patchSettings({ residency: false, residencyDefaultOnApplied: false });
      await setResidency(false, lang).catch(() => false);
      openStartupLatch();
    };

    const start = async () => {
      await syncPackagedResidency();
      if (!alive) return;
      const { decision, patch } = decideResidencyDefault(readSettings());
      if (patch) patchSettings(patch);
      const want = decision === "turnedOn" ? true : readSettings().residency === true;

      const handleApplied = async (applied: boolean) => {
        if (want && readSettings().residency === false) {
          await turnOff();
          return;
        }
        if (decision === "turnedOn") patchSettings({ residency: true, residencyDefaultOnApplied: true });
        if (want && !applied) report("residency_autostart_failed", { source: "boot" });
        if (decision === "turnedOn") report("residency_enabled", { source: "default_on" });
        openStartupLatch();
      };

      const first = setResidency(want, lang);
      void notifyUiReady().catch(() => {});
      try {
        const applied = await first;
        if (alive) await handleApplied(applied);
        return;
      } catch {
        // retried below
      }
      // A refusal at start is most often the tray not being there yet: the native side retries it
      // for TRAY_RETRY_WINDOW_MS, so residency is given up only once those retries are over.
      for (let waited = RESIDENCY_RETRY_MS; ; waited += RESIDENCY_RETRY_MS) {
        await new Promise((r) => setTimeout(r, RESIDENCY_RETRY_MS));
        if (!alive) return;
        if (want && readSettings().residency === false) {
          await turnOff();
          return;
        }
        try {
          const applied = await setResidency(want, lang);
          if (alive) await handleApplied(applied);
          return;
        } catch {
          if (!alive) return;
          if (waited < TRAY_RETRY_WINDOW_MS + RESIDENCY_RETRY_MS) continue;
          patchSettings(decision === "turnedOn" ? { residency: false, residencyDefaultOnApplied: false } : { residency: false });
          openStartupLatch();
          return;
        }
      }
    };
    void start();

    return () => {
      alive = false;
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onVisible);
      clearInterval(timer);
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the start-up decision runs once per mount with the reporter it was mounted with
  }, []);
  return null;
}

export function ResidencyIntroNotice() {
  useEffect(() => {
    if (!isDesktopShell()) return;
    let alive = true;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const show = () => {
      if (readSettings().residencyIntroSeenV1 === true) return;
      patchSettings({ residencyIntroSeenV1: true });
      showToast(lookupText("residency.introToast", currentLang()));
    };
    void waitStartupLatch(8000).then(() => {
      if (!alive) return;
      const s = readSettings();
      if (s.residency !== true || s.residencyIntroSeenV1 === true) return;
      let looks = 0;
      const look = () => {
        if (!alive) return;
        if (!noticeOnScreen()) {
          show();
          return;
        }
        if (++looks >= 75) return;
        timer = setTimeout(look, 800);
      };
      if (!noticeOnScreen()) show();
      else timer = setTimeout(look, 800);
    });
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, []);
  return null;
}
