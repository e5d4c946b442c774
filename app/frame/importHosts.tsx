// The online imports the frame runs for the whole page lifetime: in the Street Fighter 6 build the
// battle-log link, handed the scan-result handler's own-character record and the toast; in the
// TEKKEN 8 build the online-results import on its schedule.
import { useEffect } from "react";
import { currentGameId } from "../../lib/game/gameBuild";
import { showToast } from "../../lib/frame/toast";
import { configureBattleLogLink, startBattleLogLink } from "../../lib/imports/battleLogLink";
import { configureImportApply } from "../../lib/imports/applyImport";
import { japaneseName } from "../../lib/characters/rosters";
import { recordSf6MyChar } from "../../lib/matchlog/sf6Side";
import { getInstallId } from "../../lib/telemetry/installId";
import { cloudSyncSettled, localDataOwnedByOther, pendingAccountRestore } from "../../lib/cloud/cloudSync";
import { currentUser, getDataClient, isAnonymousUser, onAuthChange, serviceConfigured } from "../../lib/account/authClient";
import { configureResultsImport, importSlotStart, nextImportSlot, runResultsImport } from "../../lib/imports/resultsImport";
import { isAccountPending } from "../../lib/store/localStore";
import { trackEvent } from "../../lib/telemetry/analytics";
import { fill, lookupText, currentLang } from "../../lib/texts/texts";
import { configurePublicPages, refreshPublicStats } from "../../lib/publicpage/publicPages";
import { listMatchLogs } from "../../lib/matchlog/matchLogStore";
import { listCharacters } from "../../lib/store/sheets";
import { opponents, type OpponentName } from "../../lib/store/opponents";
import { currentPlaySessions } from "../../lib/playtime/sessions";
import { playMinutesByDay } from "../../lib/playtime/stats";

/** The newest name the online results gave an opponent's TEKKEN id. */
function wavuNameOf(tekkenId: string): string | undefined {
  const all = opponents();
  const names: OpponentName[] = [...(all["tid:" + tekkenId]?.names ?? []), ...(all[tekkenId]?.names ?? [])].filter((n) => n.source === "wavu" && n.name);
  return names.reduce<OpponentName | undefined>((best, n) => (!best || (n.seen ?? "") > (best.seen ?? "") ? n : best), undefined)?.name;
}

/** The public player page reads the signed-in account, the match log, the roster and the play time. */
export function configurePublicPageData(): void {
  configurePublicPages({
    client: getDataClient,
    userId: async () => {
      const u = await currentUser().catch(() => null);
      return u && !isAnonymousUser(u) ? u.id : null;
    },
    statsInput: () => {
      const chars = new Map(listCharacters().map((c) => [c.id, c]));
      return {
        logs: listMatchLogs(),
        charName: (id) => {
          const c = chars.get(id);
          const name = c?.nameEn || c?.name;
          return name ? name.toUpperCase() : undefined;
        },
        wavuName: wavuNameOf,
        play: playMinutesByDay(currentPlaySessions()),
      };
    },
  });
}

export function BattleLogLinkHost() {
  useEffect(() => {
    if (currentGameId() !== "sf6") return;
    configureImportApply({ japaneseName: (en) => japaneseName(en), cloudSettled: (asUser) => cloudSyncSettled(asUser) });
    configureBattleLogLink({
      installationId: getInstallId,
      onOwnCharacter: (rec) => void recordSf6MyChar(rec),
      toastImported: (n) => showToast(fill(lookupText("bbc.imported", currentLang()), { n })),
    });
    return startBattleLogLink();
  }, []);
  return null;
}

/**
 * The TEKKEN 8 online-results import: a forced run at start and whenever the signed-in user changes,
 * then one at each ten-minute slot and on each return to the page (once per slot); none while hidden.
 */
export function ResultsImportHost() {
  useEffect(() => {
    if (currentGameId() !== "tekken8" || !serviceConfigured()) return;
    configureImportApply({ japaneseName: (en) => japaneseName(en), cloudSettled: (asUser) => cloudSyncSettled(asUser) });
    configurePublicPageData();
    configureResultsImport({
      client: getDataClient,
      userId: async () => {
        const u = await currentUser().catch(() => null);
        return u && !isAnonymousUser(u) ? u.id : null;
      },
      restorePending: () => isAccountPending() || pendingAccountRestore() !== null,
      localDataOfOther: (uid) => localDataOwnedByOther(uid),
      track: (name, props) => trackEvent(name, props as never),
    });
    let stopped = false;
    let timer: ReturnType<typeof setTimeout> | null = null;
    let ranInSlot = -1;
    let lastUser: string | null | undefined;
    const arm = () => {
      if (stopped) return;
      if (timer) clearTimeout(timer);
      const now = Date.now();
      timer = setTimeout(() => run(false), Math.max(1000, nextImportSlot(now) + 500 - now));
    };
    const run = (force: boolean) => {
      if (stopped || document.hidden) return arm();
      const slot = importSlotStart(Date.now());
      if (!force && slot === ranInSlot) return arm();
      ranInSlot = slot;
      // The public page's statistics follow each run (pushed only when they changed).
      void runResultsImport(force)
        .then(() => refreshPublicStats())
        .finally(arm);
    };
    run(true);
    const offAuth = onAuthChange((user) => {
      const id = user?.id ?? null;
      if (lastUser !== undefined && id !== lastUser) run(true);
      lastUser = id;
    });
    const onVisible = () => {
      if (!document.hidden) run(false);
    };
    document.addEventListener("visibilitychange", onVisible);
    return () => {
      stopped = true;
      if (timer) clearTimeout(timer);
      offAuth();
      document.removeEventListener("visibilitychange", onVisible);
    };
  }, []);
  return null;
}
