// The scan-result handler: turns the scanner's events into opened sheets, versus notes for the
// session tracker, toasts and diagnostic reports; in the Street Fighter 6 build it decides the
// user's side and reports what it saw to the match log. Everything outside is reached through
// `ScanDeps`.
import { searchAliases } from "../characters/rosters";
import { normalForm } from "./rosterMatch";
import type { Sf6Answer, Sf6Sighting } from "../matchlog/sf6Versus";
import type { MatchLog } from "../matchlog/types";
import { captureSent, countFire, REPORT_CAP, reportCount, sendCaptureReport, sendScanReport, type ReportEnv } from "./reports";
import { BOTH_THRESHOLD, matchOcrResult, OPPONENT_THRESHOLD, rosterForms, type RosterEntryForm } from "./rosterMatch";
import { decideSf6Side, importedOwnCharIds, sf6MyChar } from "../matchlog/sf6Side";
import { scanFlash } from "./scanFlash";
import { AUTO_OPEN_EVENT, OPEN_OPP_EVENT } from "../bridge/windowEvents";

export type ToastRole = "your" | "opponent" | null;
export interface ScanToast {
  msg: string;
  role: ToastRole;
  long: boolean;
  seq: number;
}

export const CORRECTION_WINDOW_MS = 300_000;
export const FIRED_MATCH_MS = 60_000;
export const MANUAL_REPORT_AGE_S = 60;
export const SKIP_NOTICES = 3;
export const SKIP_COUNT_KEY = "toravel.scanSkipNoticeCount";

export interface CharacterRef {
  id: string;
  gameId?: string;
  nameEn?: string;
}

export interface ScanDeps {
  now(): number;
  isSf6(): boolean;
  rosterNames(): readonly string[];
  t(key: string): string;
  lang(): string;
  label(nameEn: string): string;
  settings(): Record<string, unknown>;
  patchSettings(p: Record<string, unknown>): void;
  pathname(): string;
  navigate(path: string): void;
  showToast(toast: ScanToast | null): void;
  track(name: string, props?: { detail?: string; source?: string }): void;
  emit(name: string, detail?: unknown, cancelable?: boolean): boolean;
  gameEntry(): string | undefined;
  characters(): CharacterRef[];
  ensureCharacter(gameId: string, nameEn: string): string;
  createSheet(gameId: string, charId: string, role: "your" | "opponent"): Promise<string>;
  noteVs(oppCharId: string, yourCharId?: string): void;
  /** Street Fighter 6: what the scan saw, for the match log. */
  reportSf6(sighting: Sf6Sighting): Sf6Answer;
  listMatchLogs(): readonly MatchLog[];
  scanTrace(kind: string, ms: number): void;
  lastMissReport(): Promise<string | null>;
  lastFiredReport(): Promise<string | null>;
  correctScore(from: string, to: string): Promise<number | null>;
  local(): Storage | null;
  reports: ReportEnv;
}

const isObj = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);

export function createScanHandler(deps: ScanDeps) {
  let roster: RosterEntryForm[] | null = null;
  let seq = 0;
  let current: ScanToast | null = null;
  let opening = false;
  let lastOpen: { ts: number; yourEn: string | null; oppEn: string } | null = null;
  let lastMiss: { ts: number; report: string; failed: string[]; read: { side: string; en: string } | null } | null = null;
  let skipShown = false;

  const forms = () => (roster ??= rosterForms(deps.rosterNames(), deps.isSf6() ? (en) => searchAliases(en, "sf6") : undefined));
  const toast = (msg: string, role: ToastRole = null, long = false) => {
    current = { msg, role, long, seq: ++seq };
    deps.showToast(current);
    return current;
  };
  const userLeft = () => deps.settings().pSide !== "2P";
  const allowed = () => deps.reports.send !== null;
  const joinAuto = (msg: string) => msg + (deps.lang() === "en" ? " " : "") + deps.t("scan.missAuto");

  const charIdOf = (gameId: string, nameEn: string): string => {
    const key = normalForm(nameEn);
    const found = deps.characters().find((c) => normalForm(c.nameEn ?? "") === key);
    return found ? found.id : deps.ensureCharacter(gameId, nameEn);
  };

  async function openSheets(yourEn: string | null, oppEn: string, t0?: number): Promise<void> {
    if (opening) return;
    opening = true;
    try {
      scanFlash();
      const game = deps.gameEntry();
      if (!game) return;
      const oppId = charIdOf(game, oppEn);
      const same = yourEn !== null && normalForm(yourEn) === normalForm(oppEn);
      deps.noteVs(oppId, same ? oppId : undefined);
      const oppSheet = await deps.createSheet(game, oppId, "opponent");
      if (yourEn !== null) {
        const yourId = same ? oppId : charIdOf(game, yourEn);
        deps.noteVs(oppId, yourId);
        if (deps.isSf6()) deps.reportSf6({ type: "sheets", yourCharId: yourId, oppCharId: oppId });
        const yourSheet = await deps.createSheet(game, yourId, "your");
        deps.emit(AUTO_OPEN_EVENT);
        deps.navigate(`/sheet?your=${encodeURIComponent(yourSheet)}&opp=${encodeURIComponent(oppSheet)}&tab=opponent`);
      } else {
        deps.emit(AUTO_OPEN_EVENT);
        if (deps.emit(OPEN_OPP_EVENT, { sheetId: oppSheet }, true)) deps.navigate("/sheet?id=" + encodeURIComponent(oppSheet));
      }
      deps.track("scan_sheet_opened", { detail: yourEn !== null ? "both" : "opponent" });
    } catch {
      // an opening that fails ends here; the mark is cleared below
    } finally {
      opening = false;
      if (t0 !== undefined) deps.scanTrace("switch", deps.now() - t0);
    }
  }

  async function manualMissCheck(shown: ScanToast): Promise<void> {
    if (!allowed()) return;
    const text = await deps.lastMissReport().catch(() => null);
    let doc: unknown;
    try {
      doc = text ? JSON.parse(text) : null;
    } catch {
      return;
    }
    if (!isObj(doc) || doc.src !== "manual" || typeof doc.ts !== "number" || deps.now() / 1000 - doc.ts > MANUAL_REPORT_AGE_S) return;
    await sendScanReport(deps.reports, "scan-miss", text!);
    if (current === shown) toast(joinAuto(shown.msg), shown.role, true);
  }

  function onOcrResult(payload: unknown): void {
    if (deps.pathname().startsWith("/scanlab")) return;
    const t0 = deps.now();
    let doc: unknown;
    try {
      doc = typeof payload === "string" ? JSON.parse(payload) : payload;
    } catch {
      deps.track("scan_failed", { detail: "parse" });
      toast(deps.t("scan.parseFailed"));
      return;
    }
    const { left, right } = matchOcrResult(doc, forms());
    let youLeft = userLeft();
    if (deps.isSf6() && left.name && right.name && left.score >= BOTH_THRESHOLD && right.score >= BOTH_THRESHOLD) {
      const mine = sf6MyChar();
      let own: string[];
      if (mine) own = [mine.en];
      else {
        const game = deps.gameEntry() ?? "";
        const ids = importedOwnCharIds(deps.listMatchLogs(), game);
        own = deps.characters().filter((c) => c.gameId === game && ids.has(c.id) && c.nameEn).map((c) => c.nameEn!);
      }
      const d = decideSf6Side(left.name, right.name, own, normalForm);
      if (d === "L" || d === "same") youLeft = true;
      else if (d === "R") youLeft = false;
      deps.reportSf6({ type: "versus", leftEn: left.name, rightEn: right.name, youLeft, decided: d === "same", gameId: deps.gameEntry() });
    }
    const your = youLeft ? left : right;
    const opp = youLeft ? right : left;
    if (your.name && opp.name && your.score >= BOTH_THRESHOLD && opp.score >= BOTH_THRESHOLD) {
      deps.track("scan_succeeded", { detail: "both" });
      lastOpen = { ts: deps.now(), yourEn: your.name, oppEn: opp.name };
      lastMiss = null;
      toast(deps.t("scan.opened").replace("{your}", deps.label(your.name)).replace("{opp}", deps.label(opp.name)), "opponent");
      void openSheets(your.name, opp.name, t0);
    } else if (opp.name && opp.score >= OPPONENT_THRESHOLD) {
      deps.track("scan_succeeded", { detail: "opponent" });
      lastOpen = { ts: deps.now(), yourEn: null, oppEn: opp.name };
      lastMiss = null;
      const tab = (deps.settings().lastMatchup as { tab?: unknown } | undefined)?.tab;
      const shown = toast(deps.t("scan.openedOppOnly").replace("{opp}", deps.label(opp.name)), tab === "your" ? "your" : "opponent");
      void manualMissCheck(shown);
      void openSheets(null, opp.name, t0);
    } else {
      deps.track("scan_failed", { detail: "not_vs" });
      const console = deps.settings().scanMode === "console";
      toast(deps.t("scan.notVsScreen") + (console ? deps.t("scan.notVsScreenConsole") : "") + "\n" + deps.t("scan.notVsScreenCtrlK"), null, true);
    }
  }

  function onScanFired(v: { low: boolean; twin: string[] }): void {
    countFire(deps.reports, v.low, v.twin);
    deps.track("scan_started", { source: "auto" });
  }

  function onScanMiss(payload: unknown): void {
    if (!allowed() || deps.pathname().startsWith("/scanlab")) return;
    const text = typeof payload === "string" ? payload : JSON.stringify(payload ?? null);
    let msg = deps.t("scan.missBoth");
    try {
      const doc = JSON.parse(text);
      const sides = isObj(doc) && isObj(doc.data) && Array.isArray(doc.data.sides) ? (doc.data.sides as unknown[]).filter(isObj) : [];
      const pass = sides.find((s) => s.pass === true);
      if (pass && typeof pass.pick === "string") msg = deps.t("scan.missOneSide").replace("{name}", deps.label(pass.pick));
      if (sides.length > 0) {
        lastMiss = {
          ts: deps.now(),
          report: text,
          failed: sides.filter((s) => s.pass !== true).map((s) => String(s.side)),
          read: pass && typeof pass.pick === "string" ? { side: String(pass.side), en: pass.pick } : null,
        };
      }
    } catch {
      // the report goes out in its cut form with the plain message
    }
    void sendScanReport(deps.reports, "scan-miss", text);
    toast(joinAuto(msg), null, true);
  }

  async function onCharPicked(detail: unknown): Promise<void> {
    if (!allowed() || !isObj(detail)) return;
    const role = detail.role === "your" ? "your" : detail.role === "opponent" ? "opponent" : null;
    const nameEn = typeof detail.nameEn === "string" ? detail.nameEn : "";
    if (!role || !deps.pathname().startsWith("/sheet")) return;
    const p2 = deps.settings().pSide === "2P";
    // Answers to the last miss.
    if (lastMiss && deps.now() - lastMiss.ts <= CORRECTION_WINDOW_MS) {
      const side = role === "opponent" ? (p2 ? "L" : "R") : p2 ? "R" : "L";
      if (lastMiss.failed.includes(side) && reportCount(deps.reports, "scan-answer") < REPORT_CAP) {
        const miss = lastMiss;
        lastMiss = null;
        const answer = { side, role, en: nameEn, read: miss.read };
        let report: string;
        try {
          const doc = JSON.parse(miss.report);
          if (!isObj(doc)) throw new Error("not an object");
          report = JSON.stringify({ ...doc, answer });
        } catch {
          report = JSON.stringify({ src: "answer", answer });
        }
        void sendScanReport(deps.reports, "scan-answer", report);
      }
    }
    // Corrections of the last automatic open.
    const open = lastOpen;
    if (!open || deps.now() - open.ts > CORRECTION_WINDOW_MS) return;
    const from = role === "opponent" ? open.oppEn : open.yourEn;
    const other = role === "opponent" ? open.yourEn : open.oppEn;
    if (!from || !nameEn || normalForm(from) === normalForm(nameEn)) return;
    const withFired = async (key: "correct", value: Record<string, unknown>) => {
      const fired = await deps.lastFiredReport().catch(() => null);
      try {
        const doc = fired ? JSON.parse(fired) : null;
        if (isObj(doc) && typeof doc.ts === "number" && Math.abs(doc.ts * 1000 - open.ts) <= FIRED_MATCH_MS) return JSON.stringify({ ...doc, [key]: value });
      } catch {
        // fall through to the bare correction
      }
      return JSON.stringify({ src: "correct", [key]: value });
    };
    if (other && normalForm(other) === normalForm(nameEn)) {
      const sent = reportCount(deps.reports, "scan-sideswap");
      if (sent >= 1) toast(deps.t("scan.sideSwapHint").replace("{name}", deps.label(nameEn)), null, true);
      if (sent >= REPORT_CAP) return;
      lastOpen = null;
      void sendScanReport(deps.reports, "scan-sideswap", await withFired("correct", { role, from, to: nameEn, otherSide: true }));
      return;
    }
    if (reportCount(deps.reports, "scan-correct") >= REPORT_CAP) return;
    const [toScore, fromScore] = await Promise.all([
      deps.correctScore(from, nameEn).catch(() => null),
      deps.correctScore(from, from).catch(() => null),
    ]);
    if (lastOpen !== open) return;
    if (typeof toScore === "number") {
      if (toScore < 0.25) return;
      if (toScore < 0.5 && typeof fromScore === "number" && fromScore - toScore > 0.3) return;
    }
    lastOpen = null;
    void sendScanReport(deps.reports, "scan-correct", await withFired("correct", { role, from, to: nameEn, toScore, fromScore }));
  }

  const whyOf = (payload: unknown): string => {
    try {
      const doc = typeof payload === "string" ? JSON.parse(payload) : payload;
      return isObj(doc) && typeof doc.why === "string" && doc.why ? doc.why : "?";
    } catch {
      return "?";
    }
  };
  const payloadText = (p: unknown) => (typeof p === "string" ? p : JSON.stringify(p ?? null));

  function onCaptureFallback(payload: unknown): void {
    if (!allowed() || deps.pathname().startsWith("/scanlab")) return;
    void sendCaptureReport(deps.reports, "capture-fallback", whyOf(payload), payloadText(payload));
  }

  function onCaptureDead(payload: unknown): void {
    if (deps.pathname().startsWith("/scanlab")) return;
    const key = "dead-" + whyOf(payload);
    const willSend = allowed() && !captureSent(deps.reports, key);
    toast(willSend ? joinAuto(deps.t("scan.captureDead")) : deps.t("scan.captureDead"), null, true);
    if (willSend) void sendCaptureReport(deps.reports, "capture-dead", key, payloadText(payload));
  }

  function onScanSkipped(): void {
    if (deps.pathname().startsWith("/scanlab") || skipShown) return;
    let n = 0;
    try {
      n = parseInt(deps.local()?.getItem(SKIP_COUNT_KEY) ?? "0", 10) || 0;
    } catch {
      n = 0;
    }
    if (n >= SKIP_NOTICES) return;
    skipShown = true;
    try {
      deps.local()?.setItem(SKIP_COUNT_KEY, String(n + 1));
    } catch {
      // the notice still shows once in this load
    }
    toast(deps.t("scan.skippedOffline"), null, true);
  }

  function onOcrError(text: unknown): void {
    deps.track("scan_failed", { detail: "ocr" });
    toast(deps.t("scan.failed").replace("{detail}", typeof text === "string" ? text : String(text ?? "")));
  }

  function onScanStart(): void {
    deps.track("scan_started");
    toast(deps.t("scan.inProgress"));
  }

  function onSf6You(sideText: "L" | "R"): void {
    const left = sideText === "L";
    const answer = deps.reportSf6({ type: "you", left });
    if (!answer.took) return;
    const want = left ? "1P" : "2P";
    if (deps.settings().pSide !== want) deps.patchSettings({ pSide: want });
    if (answer.reopen) void openSheets(answer.reopen.yourEn, answer.reopen.oppEn);
  }

  function onSf6Result(): void {
    deps.reportSf6({ type: "result" });
  }

  return {
    onOcrResult,
    onScanFired,
    onScanMiss,
    onCharPicked,
    onCaptureFallback,
    onCaptureDead,
    onScanSkipped,
    onOcrError,
    onScanStart,
    onSf6You,
    onSf6Result,
    openSheets,
    /** Test view of the page memory. */
    state: () => ({ opening, lastOpen, lastMiss, toast: current }),
  };
}

export type ScanHandler = ReturnType<typeof createScanHandler>;
