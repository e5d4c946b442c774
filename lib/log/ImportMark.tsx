// The mark of a record still waiting for its online result: when it is expected, or in Street
// Fighter 6 that the battle log cannot be read at the moment.
import { useEffect, useState, useSyncExternalStore } from "react";
import { useSignInState } from "../account/signInState";
import { currentGameId } from "../game/gameBuild";
import { nextBattleLogFetchAt } from "../imports/battleLog";
import { battleLogErrorAt, isLinkOn } from "../imports/battleLogLink";
import { hasRegisteredTekkenId, importPendingAt, isImportPending, nextImportSlot, subscribeRegistration } from "../imports/resultsImport";
import type { MatchLog } from "../matchlog/types";
import { sf6ResultSeenEntry, sf6ResultsAhead } from "../matchlog/sf6Side";
import { useSettings } from "../store/hooks";
import { nowMs } from "../store/localStore";
import { getInstallId } from "../telemetry/installId";
import { fill, LOCALE_TAGS } from "../texts/texts";
import { useLang, useT } from "../texts/useTexts";

const SLOT = 600_000;

/** Now, moved on one second after each ten-minute boundary and import slot. */
function useSlotNow(): number {
  const [now, setNow] = useState(nowMs);
  useEffect(() => {
    const next = Math.min(Math.floor(now / SLOT) * SLOT + SLOT, nextImportSlot(now));
    const timer = setTimeout(() => setNow(nowMs()), Math.max(1000, next - now + 1000));
    return () => clearTimeout(timer);
  }, [now]);
  return now;
}

export function ImportPendingMark({ record }: { record: MatchLog }) {
  const t = useT();
  const lang = useLang();
  useSettings();
  const now = useSlotNow();
  const sf6 = currentGameId() === "sf6";
  // The sign-in and the registered id often arrive after the log's first render: follow both, or
  // the row stays without its mark until the next ten-minute boundary.
  const uid = useSignInState().userId;
  const hasId = useSyncExternalStore(subscribeRegistration, () => uid !== null && hasRegisteredTekkenId(uid));
  const registered = sf6 ? isLinkOn() : hasId;
  const games = record.games?.length ?? 0;
  const waiting = isImportPending(record, registered, now) || (sf6 && isLinkOn() && sf6ResultsAhead(sf6ResultSeenEntry(record.id), games));
  if (!waiting) return null;
  if (sf6 && battleLogErrorAt()) {
    return (
      <span className="lg-pending lg-pending-fail" data-testid="import-failing">
        <span className="lg-time-full">{t("log.bbcFailing")}</span>
        <span className="lg-time-short">{t("log.bbcFailingShort")}</span>
      </span>
    );
  }
  const at = sf6 ? nextBattleLogFetchAt(getInstallId() || "toravel", now) : importPendingAt(record, now);
  const time = new Date(at).toLocaleTimeString(LOCALE_TAGS[lang], { hour: "2-digit", minute: "2-digit", hour12: false });
  return (
    <span className="lg-pending" data-testid="import-pending">
      <span className="lg-time-full">{fill(t("log.wavuPending"), { at: time })}</span>
      <span className="lg-time-short">{t("log.wavuPendingShort")}</span>
    </span>
  );
}
