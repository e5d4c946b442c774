// Mount point of the scan-result handler in the application frame: inside the desktop shell it
// pushes the scan settings, listens to the scan events and hands the handler's toasts to the frame's toast.
import { useEffect } from "react";
import { useNavigate } from "react-router";
import {
  firedCorrectScore,
  getLastFiredReport,
  getLastMissReport,
  isDesktopShell,
  onCaptureDead,
  onCaptureFallback,
  onOcrError,
  onOcrResult,
  onScanFired,
  onScanMiss,
  onScanSkipped,
  onScanStart,
  onSf6Result,
  onSf6You,
  scanTrace,
  setAutoScan,
  setOcrHotkey,
  setScanOnlineOnly,
  setScanWindow,
  type Unlisten,
} from "../bridge/backendBridge";
import { currentGameId } from "../game/gameBuild";
import { characterLabel, characterList } from "../characters/rosters";
import { ensureCharacterNow, localGame } from "../characters/localCharacters";
import { createSheet } from "../sheets/sheetStore";
import { getInstallId as installationId } from "../telemetry/installId";
import { listMatchLogs } from "../matchlog/matchLogStore";
import { reportSf6 } from "../matchlog/sf6Versus";
import { noteVs } from "../matchlog/tracker";
import { trackEvent } from "../telemetry/analytics";
import { patchSettings, readSettings } from "../store/localStore";
import { listCharacters } from "../store/sheets";
import { currentLang, lookupText } from "../texts/texts";
import { feedbackAvailable, reportVersion, sendReport } from "../telemetry/feedbackEndpoint";
import { loadAppVersion } from "../update/releaseNotes/appVersion";
import { createScanHandler, type ScanDeps, type ScanHandler, type ScanToast } from "./handler";
import { CHAR_PICKED_EVENT } from "../bridge/windowEvents";
import { showToast } from "../frame/toast";

function realDeps(nav: { navigate: (p: string) => void; pathname: () => string; toast: (t: ScanToast | null) => void }): ScanDeps {
  const local = () => {
    try {
      return globalThis.localStorage ?? null;
    } catch {
      return null;
    }
  };
  return {
    now: () => Date.now(),
    isSf6: () => currentGameId() === "sf6",
    rosterNames: () => characterList(),
    t: (key) => lookupText(key, currentLang()),
    lang: () => currentLang(),
    label: (en) => characterLabel(en, currentLang()),
    settings: () => readSettings(),
    patchSettings: (p) => patchSettings(p),
    pathname: nav.pathname,
    navigate: nav.navigate,
    showToast: nav.toast,
    track: (name, props) => trackEvent(name, props),
    emit: (name, detail, cancelable) => {
      try {
        return window.dispatchEvent(new CustomEvent(name, { detail, cancelable: !!cancelable }));
      } catch {
        return true;
      }
    },
    gameEntry: () => localGame().id,
    characters: () => listCharacters().map((c) => ({ id: c.id, gameId: c.gameId, nameEn: typeof c.nameEn === "string" ? c.nameEn : undefined })),
    ensureCharacter: (gameId, nameEn) => ensureCharacterNow(gameId, nameEn),
    createSheet,
    noteVs,
    reportSf6,
    listMatchLogs,
    scanTrace: (kind, ms) => void scanTrace(kind, ms).catch(() => {}),
    lastMissReport: getLastMissReport,
    lastFiredReport: getLastFiredReport,
    correctScore: firedCorrectScore,
    local,
    reports: {
      storage: local,
      installationId,
      versionLabel: reportVersion,
      userAgent: () => (typeof navigator !== "undefined" ? navigator.userAgent : ""),
      // Without a feedback endpoint in this build the reports stay unsent and their toasts stay short.
      send: feedbackAvailable() ? sendReport : null,
    },
  };
}

function pushScanSettings(): void {
  const s = readSettings();
  const ignore = () => {};
  if (typeof s.ocrHotkey === "string" && s.ocrHotkey && s.ocrHotkey !== "Control+Shift+K") void setOcrHotkey(s.ocrHotkey).catch(ignore);
  void setAutoScan(s.autoScan === true, "restore").catch(ignore);
  if (s.scanOnlineOnly === false) void setScanOnlineOnly(false).catch(ignore);
  if (s.scanMode === "console" && typeof s.scanWindowTitle === "string" && s.scanWindowTitle) void setScanWindow(s.scanWindowTitle).catch(ignore);
}

/**
 * Subscribes the handler to every scan event, then pushes the stored scan settings. Auto scan is
 * switched on only once every listener is in place: a versus screen read in between would be lost.
 */
export function listenToScans(handler: ScanHandler, sf6: boolean): () => void {
  let live = true;
  const subs: Promise<Unlisten>[] = [
    onOcrResult(handler.onOcrResult),
    onScanFired(handler.onScanFired),
    onScanMiss(handler.onScanMiss),
    onCaptureFallback(handler.onCaptureFallback),
    onCaptureDead(handler.onCaptureDead),
    onScanSkipped(handler.onScanSkipped),
    onOcrError(handler.onOcrError),
    onScanStart(handler.onScanStart),
  ];
  if (sf6) subs.push(onSf6Result(handler.onSf6Result), onSf6You(handler.onSf6You));
  void Promise.allSettled(subs).then(() => {
    if (live) pushScanSettings();
  });
  return () => {
    live = false;
    for (const p of subs) void p.then((un) => un(), () => {});
  };
}

/** The handler's toast as the frame draws it: bordered in the colour of the side it opened, up 6 s, or 12 s for a long one. */
export function showScanToast(toast: ScanToast | null): void {
  if (toast) showToast(toast.msg, { accent: toast.role, ms: toast.long ? 12_000 : 6_000, wide: true });
}

export function ScanListener() {
  const navigate = useNavigate();
  useEffect(() => {
    if (!isDesktopShell()) return;
    void loadAppVersion();
    const handler: ScanHandler = createScanHandler(
      realDeps({ navigate: (p) => navigate(p), pathname: () => window.location.pathname, toast: showScanToast }),
    );
    const stop = listenToScans(handler, currentGameId() === "sf6");
    const picked = (e: Event) => void handler.onCharPicked((e as CustomEvent).detail);
    window.addEventListener(CHAR_PICKED_EVENT, picked);
    return () => {
      window.removeEventListener(CHAR_PICKED_EVENT, picked);
      stop();
    };
    // One handler per page load.
    // eslint-disable-next-line react-hooks/exhaustive-deps -- one handler per page load
  }, []);
  return null;
}
