// "Is this you?": the TEKKEN id the guess found, shown for the user to confirm or refuse. A candidate
// of the periodic guess waits for the home page, a visible and focused window and no other notice;
// one sent by the settings section (the window event) shows at once.
import { useEffect, useRef, useState } from "react";
import { useLocation } from "react-router";
import { serviceConfigured } from "../account/authClient";
import { WAVU_WHOAMI_EVENT } from "../bridge/windowEvents";
import { currentGameId } from "../game/gameBuild";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { noticeOnScreen } from "../frame/notices";
import { useModal } from "../frame/useModal";
import { FONT, primaryButtonStyle, secondaryButtonStyle } from "../frame/uiKit";
import { listMatchLogs } from "../matchlog/matchLogStore";
import { trackEvent } from "../telemetry/analytics";
import { useT } from "../texts/useTexts";
import { tekkenCharacterName } from "./reconcile";
import { TekkenIdTaken } from "./TekkenIdTaken";
import {
  clearPendingGuess,
  declineGuess,
  formatTekkenId,
  guessTekkenId,
  matchResultKey,
  registerTekkenId,
  runResultsImport,
  type GuessMatch,
} from "./resultsImport";

export interface WhoamiCandidate {
  uid: string;
  id: string;
  name: string;
  matches: GuessMatch[];
  /** Where the candidate came from: "auto" (the periodic guess) or "settings". */
  via?: string;
}

export const FIRST_GUESS_MS = 30_000;
export const GUESS_EVERY_MS = 600_000;
export const NOTICE_CHECK_MS = 800;

const pad = (n: number) => String(n).padStart(2, "0");

/** One found match as the dialog lists it: local month/day and 24-hour time, result, characters. */
export function whoamiMatchLine(m: GuessMatch): { when: string; result: ReturnType<typeof matchResultKey>; chars: string; oppName: string } {
  const d = new Date(m.at * 1000);
  const name = (n: number) => (tekkenCharacterName(n) ?? "?").toUpperCase();
  return {
    when: `${d.getMonth() + 1}/${d.getDate()} ${pad(d.getHours())}:${pad(d.getMinutes())}`,
    result: matchResultKey(m.result),
    chars: `${name(m.my)} vs ${name(m.opp)}`,
    oppName: typeof m.oppName === "string" ? m.oppName : "",
  };
}

/** A candidate of the window event's detail, or null when it is not one. */
export function candidateOf(detail: unknown): WhoamiCandidate | null {
  const d = detail as Partial<WhoamiCandidate> | null;
  if (!d || typeof d !== "object" || typeof d.uid !== "string" || typeof d.id !== "string") return null;
  return {
    uid: d.uid,
    id: d.id,
    name: typeof d.name === "string" ? d.name : "",
    matches: Array.isArray(d.matches) ? d.matches.filter((m) => m && typeof m.at === "number") : [],
    via: typeof d.via === "string" ? d.via : "auto",
  };
}

function WhoamiDialog({ candidate, onClose }: { candidate: WhoamiCandidate; onClose: () => void }) {
  const t = useT();
  const source = candidate.via ?? "auto";
  const [busy, setBusy] = useState(false);
  const [failed, setFailed] = useState<false | "save" | "taken">(false);
  const modal = useModal({
    onEscape: () => {
      if (!busy) onClose();
      return true;
    },
    priority: 20,
  });
  const no = () => {
    trackEvent("whoami_no", { source });
    declineGuess(candidate.uid, candidate.id);
    onClose();
  };
  const yes = async () => {
    setBusy(true);
    setFailed(false);
    const ok = await registerTekkenId(candidate.id, candidate.name).catch(() => false as const);
    setBusy(false);
    if (ok !== true) {
      trackEvent("whoami_error", { source, detail: "save" });
      setFailed(ok === "taken" ? "taken" : "save");
      return;
    }
    trackEvent("whoami_yes", { source });
    void runResultsImport(true);
    onClose();
  };
  const lines = candidate.matches.map(whoamiMatchLine);
  return (
    <ModalOverlay style={{ zIndex: 10001 }} data-trvl-notice="whoami">
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={t("whoami.title")} style={{ width: "min(100%, 520px)", maxHeight: "calc(100vh - 40px)", overflowY: "auto", padding: 22 }}>
        <div data-testid="whoami">
          <h2 style={{ fontSize: FONT.h18, margin: "0 0 10px" }}>{t("whoami.title")}</h2>
          <p style={{ margin: "0 0 12px", lineHeight: 1.6, color: "var(--text-secondary)" }}>{t("whoami.body")}</p>
          <div style={{ border: "1px solid var(--border-neutral)", borderRadius: 10, padding: "10px 14px", marginBottom: 12 }}>
            <div data-testid="whoami-name" style={{ fontWeight: 700, fontSize: FONT.lead, overflowWrap: "anywhere" }}>
              {candidate.name}
            </div>
            <div data-testid="whoami-id" style={{ color: "var(--text-secondary)", fontSize: FONT.sub, marginTop: 2 }}>
              {"Tekken ID: " + formatTekkenId(candidate.id)}
            </div>
          </div>
          {lines.length > 0 ? (
            <>
              <div style={{ fontWeight: 700, fontSize: FONT.sub, marginBottom: 4 }}>{t("whoami.matches")}</div>
              <ul data-testid="whoami-matches" style={{ listStyle: "none", padding: 0, margin: "0 0 12px", display: "grid", gap: 4 }}>
                {lines.map((l, i) => (
                  <li key={i} data-testid="whoami-match" style={{ display: "flex", flexWrap: "wrap", gap: "2px 10px", fontSize: FONT.sub, lineHeight: 1.5 }}>
                    <span style={{ fontVariantNumeric: "tabular-nums", color: "var(--text-tertiary)" }}>{l.when}</span>
                    <span style={{ fontWeight: 700, minWidth: "3.5em" }}>{t(l.result)}</span>
                    <span>{l.chars}</span>
                    <span style={{ overflowWrap: "anywhere", color: "var(--text-secondary)" }}>{l.oppName}</span>
                  </li>
                ))}
              </ul>
            </>
          ) : null}
          <p style={{ margin: "0 0 14px", lineHeight: 1.6, fontSize: FONT.sub, color: "var(--text-secondary)" }}>{t("whoami.note")}</p>
          {failed === "save" ? (
            <p data-testid="whoami-failed" role="alert" style={{ margin: "0 0 10px", color: "var(--warning-text)" }}>
              {t("wavuid.saveFailed")}
            </p>
          ) : null}
          {failed === "taken" ? (
            <div style={{ margin: "0 0 10px" }}>
              <TekkenIdTaken id={candidate.id} uid={candidate.uid} />
            </div>
          ) : null}
          <div style={{ display: "flex", justifyContent: "flex-end", gap: 10, flexWrap: "wrap" }}>
            <button type="button" data-testid="whoami-no" style={secondaryButtonStyle} disabled={busy} onClick={no}>
              {t("whoami.no")}
            </button>
            <button type="button" data-testid="whoami-yes" style={primaryButtonStyle} disabled={busy} onClick={() => void yes()}>
              {t("whoami.yes")}
            </button>
          </div>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

/** Mounted once by the frame (TEKKEN 8 build with the data service): the guess's timer and the dialog. */
export function TekkenIdNotice() {
  const { pathname } = useLocation();
  const [shown, setShown] = useState<WhoamiCandidate | null>(null);
  const [waiting, setWaiting] = useState<WhoamiCandidate | null>(null);
  const enabled = currentGameId() === "tekken8" && serviceConfigured();

  // The periodic guess: 30 s after the start, then every ten minutes while the page is visible.
  useEffect(() => {
    if (!enabled) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    const tick = async () => {
      if (!document.hidden) {
        const found = await guessTekkenId(listMatchLogs()).catch(() => null);
        if (found && !stopped) setWaiting({ ...found, via: "auto" });
      }
      if (!stopped) timer = setTimeout(() => void tick(), GUESS_EVERY_MS);
    };
    timer = setTimeout(() => void tick(), FIRST_GUESS_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [enabled]);

  // A candidate sent by the settings section shows at once.
  useEffect(() => {
    if (!enabled) return;
    const on = (e: Event) => {
      const c = candidateOf((e as CustomEvent).detail);
      if (c) setShown(c);
    };
    window.addEventListener(WAVU_WHOAMI_EVENT, on);
    return () => window.removeEventListener(WAVU_WHOAMI_EVENT, on);
  }, [enabled]);

  // The guess's candidate: on the home page, after two checks in a row find the window visible and
  // focused with no other notice open.
  const inARow = useRef(0);
  useEffect(() => {
    if (!waiting || shown || pathname !== "/") return;
    inARow.current = 0;
    const timer = setInterval(() => {
      const free = document.visibilityState === "visible" && document.hasFocus() && !noticeOnScreen();
      inARow.current = free ? inARow.current + 1 : 0;
      if (inARow.current >= 2) {
        setShown(waiting);
        setWaiting(null);
      }
    }, NOTICE_CHECK_MS);
    return () => clearInterval(timer);
  }, [waiting, shown, pathname]);

  const shownKey = shown ? `${shown.uid} ${shown.id} ${shown.via}` : null;
  useEffect(() => {
    if (shown) trackEvent("whoami_shown", { source: shown.via ?? "auto" });
    // Once per candidate shown.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- once per candidate shown
  }, [shownKey]);

  if (!shown) return null;
  const close = () => {
    trackEvent("whoami_closed", { source: shown.via ?? "auto" });
    clearPendingGuess(shown.uid);
    setShown(null);
  };
  return <WhoamiDialog key={shownKey ?? ""} candidate={shown} onClose={close} />;
}
