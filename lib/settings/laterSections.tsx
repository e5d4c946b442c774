// The community sharing status of the account tab: what the sharing could not send, and when it
// last succeeded. Shown only when there is a trouble to report.
import { useEffect, useState, useSyncExternalStore } from "react";
import { useSignInState } from "../account/signInState";
import { serviceConfigured } from "../account/dataClient";
import { shortLocalTime } from "../cloud/CloudSyncHost";
import { communitySharingState } from "../community/contribution";
import type { ShareTarget } from "../community/shareStatus";
import { subscribeStore, readSettings } from "../store/localStore";
import { fill } from "../texts/texts";
import { useT } from "../texts/useTexts";
import { Card, CardTitle, Note } from "./kit";

const KIND_KEYS: Record<ShareTarget, string> = {
  moves: "share.kindMoves",
  notes: "share.kindNotes",
  matchup: "share.kindMatchup",
  steps: "share.kindSteps",
  practice: "share.kindPractice",
  combos: "share.kindCombos",
  focus: "share.kindFocus",
  prefs: "share.kindPrefs",
};
const KIND_ORDER = Object.keys(KIND_KEYS) as ShareTarget[];

/** Re-renders on every change of the sharing state and when a hold next reaches its 60 s. */
function useSharingTroubles() {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => communitySharingState.subscribe(() => setNow(Date.now())), []);
  useEffect(() => {
    const next = communitySharingState.nextCheck(now);
    if (next === null) return;
    const timer = setTimeout(() => setNow(Date.now()), Math.max(0, next - Date.now()));
    return () => clearTimeout(timer);
  }, [now]);
  return { troubles: communitySharingState.troubles(now), lastOk: communitySharingState.lastOk() };
}

const consentGiven = () => readSettings().communityConsentV2 === true;

export function SharingStatus() {
  const t = useT();
  const signIn = useSignInState();
  const consent = useSyncExternalStore(subscribeStore, consentGiven, consentGiven);
  const { troubles, lastOk } = useSharingTroubles();
  if (!serviceConfigured() || !signIn.realAccount || !consent || troubles.length === 0) return null;
  const kinds = (kind: "failed" | "held") =>
    KIND_ORDER.filter((k) => troubles.some((x) => x.target === k && x.kind === kind))
      .map((k) => t(KIND_KEYS[k]))
      .join(t("share.kindJoin"));
  const failed = kinds("failed");
  const held = kinds("held");
  return (
    <Card id="sharing" testid="sharing-status">
        <CardTitle>
          <span aria-hidden style={{ color: "var(--warning-text)" }}>
            ⚠
          </span>
          {t("share.statusTitle")}
        </CardTitle>
        {failed ? (
          <Note warn testid="sharing-failed">
            {fill(t("share.bodyFailed"), { kinds: failed })}
          </Note>
        ) : null}
        {held ? <Note testid="sharing-held">{fill(t("share.bodyHeld"), { kinds: held })}</Note> : null}
        {lastOk !== null ? <Note testid="sharing-last">{fill(t("share.statusLast"), { when: shortLocalTime(new Date(lastOk).toISOString()) })}</Note> : null}
    </Card>
  );
}
