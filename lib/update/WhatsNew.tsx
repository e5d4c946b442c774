// What's new: once after an update, the release notes between the last version the user saw and
// the running one. Waits for the other start-up notices and for the cloud sync to settle.
import { useEffect, useState, useSyncExternalStore } from "react";
import { loadAppVersion } from "../releases/appVersion";
import { noticeOnScreen } from "../frame/notices";
import { ModalOverlay, ModalPanel } from "../frame/modal";
import { OutsideLink } from "../frame/OutsideLink";
import { useModal } from "../frame/useModal";
import { FONT, primaryButtonStyle } from "../frame/uiKit";
import { cloudSyncView, subscribeCloudSync } from "../cloud/syncView";
import { currentLang, type Lang } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";
import {
  changelogUrl,
  decideWhatsNew,
  fullList,
  newestBuiltInVersion,
  notesExist,
  readLastSeen,
  writeLastSeen,
  type ReleaseEntry,
} from "../releases/releaseNotes";

export const NOTICE_POLL_MS = 800;

interface Candidate {
  seen: string;
  current: string;
  entries: ReleaseEntry[];
}

export function coversSeveral(c: Candidate): boolean {
  return c.entries.length > 1 || (c.entries.length === 1 && c.entries[0].version !== c.current);
}

export function whatsNewTitle(c: Candidate, lang: Lang): string {
  const several = coversSeveral(c);
  if (lang === "ja") {
    return several ? `TORAVEL Ver.${c.seen} → Ver.${c.current} の変更点` : `TORAVEL Ver.${c.current} の変更点`;
  }
  return several ? `What's new from TORAVEL Ver.${c.seen} to Ver.${c.current}` : `What's new in TORAVEL Ver.${c.current}`;
}

function NoteIcon() {
  return (
    <svg width="22" height="22" viewBox="0 0 24 24" aria-hidden="true" style={{ flex: "none" }}>
      <path d="M6 3h9l4 4v14H6z" fill="none" stroke="currentColor" strokeWidth="1.8" strokeLinejoin="round" />
      <path d="M9 11h7M9 15h7M9 7h4" stroke="currentColor" strokeWidth="1.8" strokeLinecap="round" />
    </svg>
  );
}

function WhatsNewDialog({ candidate, onClose }: { candidate: Candidate; onClose: () => void }) {
  const t = useT();
  const lang = useLang();
  const modal = useModal({
    onEscape: () => {
      onClose();
      return true;
    },
    priority: 20,
  });
  const several = coversSeveral(candidate);
  const changelog = changelogUrl(lang);
  return (
    <ModalOverlay style={{ zIndex: 10001 }} data-trvl-notice="whats-new" onBackdrop={onClose}>
      <ModalPanel ref={modal} role="dialog" aria-modal aria-label={whatsNewTitle(candidate, lang)} style={{ width: "min(100%, 560px)", maxHeight: "calc(100vh - 40px)", overflowY: "auto", padding: 22 }}>
        <div data-testid="whats-new">
          <h2 style={{ display: "flex", alignItems: "center", gap: 10, fontSize: FONT.h18, margin: "0 0 14px" }}>
            <NoteIcon />
            <span data-testid="whats-new-title">{whatsNewTitle(candidate, lang)}</span>
          </h2>
          {candidate.entries.map((e) => (
            <section key={e.version} style={{ marginBottom: 16 }} data-testid="whats-new-entry" data-version={e.version}>
              {several ? (
                <div style={{ color: "var(--text-tertiary)", fontSize: FONT.sub, marginBottom: 4 }}>
                  {"Ver." + e.version + (e.date ? " — " + e.date : "")}
                </div>
              ) : null}
              <div style={{ fontWeight: 700, fontSize: FONT.lead, marginBottom: 6 }}>{e.headline}</div>
              <ul style={{ listStyle: "none", padding: 0, margin: 0, display: "grid", gap: 4 }}>
                {e.bullets.map((b, i) => (
                  <li key={i} style={{ display: "flex", gap: 8, lineHeight: 1.6, color: "var(--text-secondary)" }}>
                    <span aria-hidden="true">•</span>
                    <span>{b}</span>
                  </li>
                ))}
              </ul>
            </section>
          ))}
          <div style={{ display: "flex", justifyContent: "space-between", alignItems: "center", gap: 12, marginTop: 8, flexWrap: "wrap" }}>
            {changelog ? <OutsideLink href={changelog}>{t("whatsnew.fullChangelog")}</OutsideLink> : <span />}
            <button type="button" style={primaryButtonStyle} onClick={onClose} autoFocus>
              {t("whatsnew.close")}
            </button>
          </div>
        </div>
      </ModalPanel>
    </ModalOverlay>
  );
}

export function WhatsNew() {
  const [candidate, setCandidate] = useState<Candidate | null>(null);
  const [allowed, setAllowed] = useState(false);
  const [phase, setPhase] = useState<"waiting" | "shown" | "closed">("waiting");
  const sync = useSyncExternalStore(subscribeCloudSync, cloudSyncView, cloudSyncView);

  useEffect(() => {
    let alive = true;
    // the version every reader shares; a failed answer counts as none, as outside the shell
    void loadAppVersion().then((appVersion) => {
      if (!alive) return;
      const lang = currentLang();
      const decision = decideWhatsNew({
        appVersion,
        newestBuiltIn: newestBuiltInVersion(lang),
        notesExist: notesExist(),
        seen: readLastSeen(),
        list: fullList(lang),
      });
      if (decision.kind === "record") writeLastSeen(decision.current);
      else if (decision.kind === "candidate") setCandidate(decision);
    });
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    if (!candidate || allowed) return;
    if (!noticeOnScreen()) {
      setAllowed(true);
      return;
    }
    const timer = setInterval(() => {
      if (!noticeOnScreen()) setAllowed(true);
    }, NOTICE_POLL_MS);
    return () => clearInterval(timer);
  }, [candidate, allowed]);

  const ready = candidate !== null && allowed && phase === "waiting" && sync.resolvedOnce && !sync.checking && !sync.choosing;
  useEffect(() => {
    if (!ready || !candidate) return;
    writeLastSeen(candidate.current);
    setPhase("shown");
  }, [ready, candidate]);

  if (phase !== "shown" || !candidate) return null;
  return <WhatsNewDialog candidate={candidate} onClose={() => setPhase("closed")} />;
}
