import { beforeEach, describe, expect, it } from "vitest";
import { normalForm } from "../../../lib/scan/rosterMatch";
import { configurePlayerReadsForTests } from "../../../lib/matchlog/playerReadSession";
import type { MatchLog } from "../../../lib/matchlog/types";
import { createScanHandler, type CharacterRef, type ScanDeps, type ScanToast } from "../../../lib/scan/handler";
import { configureSf6SideForTests, sf6ResultSeenEntry } from "../../../lib/matchlog/sf6Side";
import { configureSf6VersusForTests, reportSf6, sf6VersusStateForTests } from "../../../lib/matchlog/sf6Versus";
import { configureStore, readSettings } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";

const ROSTER = ["Ryu", "Ken", "Juri", "Devil Jin", "King", "Kazuya"];
const line = (text: string, x: number) => ({ text, x, y: 0.1, w: 0.12, h: 0.05, confidence: 1 });
const pair = (l: string, r: string) => JSON.stringify([[line(l, 0.06), line(r, 0.8)]]);

interface World {
  now: number;
  sf6: boolean;
  settings: Record<string, unknown>;
  toasts: ScanToast[];
  nav: string[];
  vs: Array<[string, string | undefined]>;
  chars: CharacterRef[];
  logs: MatchLog[];
  sent: Array<{ message: string; meta: string }>;
  local: MemoryStorage;
  linkOn: boolean;
  scores: Record<string, number | null>;
  fired: string | null;
  miss?: string | null;
  path: string;
  roster?: string[];
  release?: () => void;
}

function world(over: Partial<World> = {}): World {
  return { now: 1_700_000_000_000, sf6: false, settings: {}, toasts: [], nav: [], vs: [], chars: [], logs: [], sent: [], local: new MemoryStorage(), linkOn: false, scores: {}, fired: null, path: "/", ...over };
}

// Each handler starts as on a page load: the match log's versus starts afresh and writes into the world.
function depsOf(w: World, opts: { reports?: boolean; slowSheets?: boolean } = {}): ScanDeps {
  let n = 0;
  configureSf6VersusForTests({
    now: () => w.now,
    battleLogLinkOn: () => w.linkOn,
    characterIdOf: (en) => w.chars.find((c) => normalForm(c.nameEn ?? "") === normalForm(en))?.id ?? null,
    listMatchLogs: () => w.logs,
    upsertMatchLog: (r) => {
      const i = w.logs.findIndex((x) => x.id === r.id);
      if (i >= 0) w.logs[i] = r;
      else w.logs.push(r);
    },
    newLogId: () => `mlog-${++n}`,
  });
  return {
    now: () => w.now,
    isSf6: () => w.sf6,
    rosterNames: () => w.roster ?? ROSTER,
    t: (k) => k,
    lang: () => "ja",
    label: (en) => en.toUpperCase(),
    settings: () => w.settings,
    patchSettings: (p) => Object.assign(w.settings, p),
    pathname: () => w.path,
    navigate: (p) => w.nav.push(p),
    showToast: (t) => t && w.toasts.push(t),
    track: () => {},
    emit: () => true,
    gameEntry: () => "g1",
    characters: () => w.chars,
    ensureCharacter: (gameId, nameEn) => {
      const have = w.chars.find((c) => c.gameId === gameId && normalForm(c.nameEn) === normalForm(nameEn));
      if (have) return have.id;
      const id = "char-" + normalForm(nameEn).toLowerCase();
      w.chars.push({ id, gameId, nameEn });
      return id;
    },
    createSheet: (_g, charId) =>
      opts.slowSheets ? new Promise((res) => (w.release = () => res("sheet-" + charId))) : Promise.resolve("sheet-" + charId),
    noteVs: (opp, your) => w.vs.push([opp, your]),
    reportSf6,
    listMatchLogs: () => w.logs,
    scanTrace: () => {},
    lastMissReport: async () => w.miss ?? null,
    lastFiredReport: async () => w.fired,
    correctScore: async (from, to) => w.scores[`${from}>${to}`] ?? null,
    local: () => w.local as unknown as Storage,
    reports: {
      storage: () => w.local as unknown as Storage,
      installationId: () => "abcd1234",
      versionLabel: () => "1.0.0",
      userAgent: () => "UA",
      send: opts.reports
        ? async (message, meta) => {
            w.sent.push({ message, meta });
            return true;
          }
        : null,
    },
  };
}

const flush = () => new Promise((r) => setTimeout(r, 0));
const lastToast = (w: World) => w.toasts[w.toasts.length - 1];

beforeEach(() => {
  configureStore({ storage: new MemoryStorage() });
  configurePlayerReadsForTests({ session: new MemoryStorage() });
});

describe("ocr-result", () => {
  it("opens both sheets, notes the versus and adds missing characters", async () => {
    const w = world();
    const h = createScanHandler(depsOf(w));
    h.onOcrResult(pair("KING", "DEVILJN"));
    await flush();
    expect(lastToast(w)).toMatchObject({ msg: "scan.opened", role: "opponent", long: false });
    expect(w.chars.map((c) => c.nameEn)).toEqual(["Devil Jin", "King"]);
    expect(w.vs).toEqual([["char-deviljin", undefined], ["char-deviljin", "char-king"]]);
    expect(w.nav).toEqual(["/sheet?your=sheet-char-king&opp=sheet-char-deviljin&tab=opponent"]);
  });

  // KAZUYAX: containment 6/7 → 0.93 for Kazuya; KENXX: Levenshtein 1 − 2/5 = 0.6 for Ken.
  // LUCKYCH: containment 7/10 → exactly 0.85; LUCKYCHXYZ / DEVILJIXYZ: Levenshtein 1 − 3/10 = exactly 0.7.
  it.each([
    ["1P: the opponent on the right reads 0.6, below 0.85", "1P", "KAZUYAX", "KENXX", "scan.notVsScreen", []],
    ["2P: the opponent on the left reads 0.9 and opens alone", "2P", "KAZUYAX", "KENXX", "scan.openedOppOnly", ["/sheet?id=sheet-char-kazuya"]],
    ["an opponent read at exactly 0.85 opens alone", "1P", "ZZZZ", "LUCKYCH", "scan.openedOppOnly", ["/sheet?id=sheet-char-luckychloe"]],
    ["both sides read at exactly 0.7 open both sheets", "1P", "DEVILJIXYZ", "LUCKYCHXYZ", "scan.opened", ["/sheet?your=sheet-char-deviljin&opp=sheet-char-luckychloe&tab=opponent"]],
  ])("%s", async (_, pSide, leftText, rightText, toastKey, nav) => {
    const w = world({ settings: { pSide }, roster: [...ROSTER, "Lucky Chloe"] });
    const h = createScanHandler(depsOf(w));
    h.onOcrResult(pair(leftText, rightText));
    await flush();
    expect(lastToast(w).msg.startsWith(toastKey)).toBe(true);
    expect(w.nav).toEqual(nav);
  });

  it.each([
    ["exactly 60 s old goes out and lengthens the toast", 60, 1],
    ["61 s old stays", 61, 0],
  ])("after an opponent-only opening, a manual miss report %s", async (_, age, sent) => {
    const w = world();
    w.miss = JSON.stringify({ src: "manual", ts: w.now / 1000 - age, data: {} });
    const h = createScanHandler(depsOf(w, { reports: true }));
    h.onOcrResult(pair("ZZZZ", "KAZUYAX"));
    await flush();
    await flush();
    expect(w.sent.map((m) => m.meta.split("\n")[0])).toEqual(sent ? ["type: scan-miss"] : []);
    expect(lastToast(w).long).toBe(sent === 1);
  });

  it("toasts a second result while sheets are opening but opens nothing for it", async () => {
    const w = world();
    const h = createScanHandler(depsOf(w, { slowSheets: true }));
    h.onOcrResult(pair("KING", "RYU"));
    await flush();
    h.onOcrResult(pair("KEN", "JURI"));
    expect(w.toasts).toHaveLength(2);
    w.release!();
    await flush();
    w.release!();
    await flush();
    expect(w.nav).toHaveLength(1);
    expect(w.vs.every(([opp]) => opp === "char-ryu")).toBe(true);
  });

  it.each([
    ["Street Fighter 6 reads the printed GOUKI and VEGA as Akuma and M.Bison", true, ["/sheet?your=sheet-char-akuma&opp=sheet-char-mbison&tab=opponent"]],
    ["TEKKEN 8 knows no such names", false, []],
  ])("%s", async (_, sf6, nav) => {
    const w = world({ sf6, roster: ["Ryu", "Akuma", "M.Bison"] });
    const h = createScanHandler(depsOf(w));
    h.onOcrResult(pair("GOUKI", "VEGA"));
    await flush();
    expect(w.nav).toEqual(nav);
  });

  it("shows the parse failure for text that is not JSON and the long not-VS notice for nothing readable", () => {
    const w = world({ settings: { scanMode: "console" } });
    const h = createScanHandler(depsOf(w));
    h.onOcrResult("{oops");
    expect(lastToast(w).msg).toBe("scan.parseFailed");
    h.onOcrResult("[]");
    expect(lastToast(w)).toMatchObject({ msg: "scan.notVsScreenscan.notVsScreenConsole\nscan.notVsScreenCtrlK", long: true });
  });

  it("ignores events on the scan lab", () => {
    const w = world({ path: "/scanlab" });
    createScanHandler(depsOf(w)).onOcrResult(pair("KING", "RYU"));
    expect(w.toasts).toEqual([]);
  });
});

describe("skip notice", () => {
  it("shows once per page load and three times in all", () => {
    const w = world();
    for (let load = 0; load < 4; load++) {
      const h = createScanHandler(depsOf(w));
      h.onScanSkipped();
      h.onScanSkipped();
    }
    expect(w.toasts.map((t) => t.msg)).toEqual(["scan.skippedOffline", "scan.skippedOffline", "scan.skippedOffline"]);
  });
});

describe("corrections and their reports", () => {
  const opened = async (w: World) => {
    const h = createScanHandler(depsOf(w, { reports: true }));
    h.onOcrResult(pair("KING", "RYU"));
    await flush();
    w.path = "/sheet";
    return h;
  };

  it("sends a side swap without the hint first, with the hint after, and only the hint past ten", async () => {
    const w = world();
    let h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "King" });
    expect(w.sent.map((s) => s.message.split("\n")[0])).toEqual(["マッチスキャン左右取り違え候補のデータ（自動送信）"]);
    expect(w.toasts.some((t) => t.msg === "scan.sideSwapHint")).toBe(false);
    h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "King" });
    expect(w.sent).toHaveLength(2);
    expect(lastToast(w)).toMatchObject({ msg: "scan.sideSwapHint", long: true });
    w.local.setItem("toravel.scanSideswapCount", "10");
    h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "King" });
    expect(w.sent).toHaveLength(2);
    expect(lastToast(w).msg).toBe("scan.sideSwapHint");
  });

  it.each([
    ["toScore below 0.25 is dropped", 0.2, 1, 0],
    ["toScore below 0.5 with fromScore 0.31 higher is dropped", 0.4, 0.71, 0],
    ["toScore below 0.5 with fromScore 0.3 higher is sent", 0.4, 0.7, 1],
    ["toScore exactly 0.25 is sent", 0.25, 0.25, 1],
    ["toScore below 0.5 with fromScore exactly 0.3 higher (no rounding) is sent", 0.3, 0.6, 1],
    ["toScore 0.5 is sent", 0.5, 1, 1],
    ["unknown scores are sent", null, null, 1],
  ])("correction: %s", async (_, to, from, sent) => {
    const w = world({ scores: { "Ryu>Ken": to, "Ryu>Ryu": from } });
    const h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "Ken" });
    expect(w.sent).toHaveLength(sent);
    if (sent) expect(JSON.parse(w.sent[0].message.split("\n").slice(1).join("\n"))).toEqual({ src: "correct", correct: { role: "opponent", from: "Ryu", to: "Ken", toScore: to, fromScore: from } });
  });

  it("adds the correction to the fired report of the same versus", async () => {
    const w = world({ scores: { "Ryu>Ken": 0.9 } });
    // Exactly 60 s before the open still counts as the same versus; one second more does not.
    w.fired = JSON.stringify({ src: "fired", ts: w.now / 1000 - 60, data: {} });
    let h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "Ken" });
    expect(JSON.parse(w.sent[0].message.slice(w.sent[0].message.indexOf("\n") + 1))).toMatchObject({ src: "fired", correct: { to: "Ken" } });
    w.fired = JSON.stringify({ src: "fired", ts: w.now / 1000 - 61, data: {} });
    h = await opened(w);
    await h.onCharPicked({ role: "opponent", nameEn: "Ken" });
    expect(JSON.parse(w.sent[1].message.slice(w.sent[1].message.indexOf("\n") + 1))).toMatchObject({ src: "correct", correct: { to: "Ken" } });
    expect(w.sent[0].meta).toBe("type: scan-correct\nuserId: abcd1234\nver: 1.0.0\nn: 1\nfires: 0/0 low\nua: UA");
  });

  it.each([
    ["exactly 300 s after the miss is sent as its answer", 300_000, ["type: scan-answer"]],
    ["1 ms later is not", 300_001, []],
  ])("a pick of the side the scan missed %s", async (_, delay, metas) => {
    const w = world({ path: "/sheet" });
    const h = createScanHandler(depsOf(w, { reports: true }));
    const miss = { src: "miss", data: { sides: [{ side: "L", pass: true, pick: "King" }, { side: "R", pass: false }] } };
    h.onScanMiss(JSON.stringify(miss));
    await flush();
    w.now += delay;
    await h.onCharPicked({ role: "opponent", nameEn: "Ryu" });
    await flush();
    const answers = w.sent.slice(1);
    expect(answers.map((m) => m.meta.split("\n")[0])).toEqual(metas);
    if (metas.length) {
      expect(JSON.parse(answers[0].message.slice(answers[0].message.indexOf("\n") + 1)).answer).toEqual({
        side: "R",
        role: "opponent",
        en: "Ryu",
        read: { side: "L", en: "King" },
      });
    }
  });

  it("sends a correction exactly at the end of its window", async () => {
    const w = world();
    const h = await opened(w);
    w.now += 300_000;
    await h.onCharPicked({ role: "opponent", nameEn: "Ken" });
    expect(w.sent).toHaveLength(1);
  });

  it("sends nothing past the correction window or off the sheet page", async () => {
    const w = world();
    const h = await opened(w);
    w.now += 300_001;
    await h.onCharPicked({ role: "opponent", nameEn: "King" });
    w.now -= 300_001;
    w.path = "/log";
    await h.onCharPicked({ role: "opponent", nameEn: "King" });
    expect(w.sent).toEqual([]);
  });
});

describe("Street Fighter 6", () => {
  const sf6World = () => world({ sf6: true, linkOn: true, chars: [{ id: "c-ryu", gameId: "g1", nameEn: "Ryu" }, { id: "c-ken", gameId: "g1", nameEn: "Ken" }] });
  let session: MemoryStorage;
  const setup = (w: World) => {
    session = new MemoryStorage();
    configureSf6SideForTests({ now: () => w.now, session: () => session as unknown as Storage, emit: () => {} });
    return createScanHandler(depsOf(w));
  };

  it("decides at once on the same character, makes one placeholder, debounces and reuses it for a rematch", async () => {
    const w = sf6World();
    const h = setup(w);
    h.onOcrResult(pair("RYU", "RYU"));
    await flush();
    h.onSf6Result();
    expect(w.logs).toHaveLength(1);
    const rec = w.logs[0];
    expect(rec).toMatchObject({ yourCharId: "c-ryu", oppCharId: "c-ryu", source: "auto", games: [], gamesFromImport: true, pSide: "1P" });
    expect(rec.createdAt).toBe(new Date(w.now).toISOString());
    w.now += 20_000;
    h.onSf6Result();
    expect(sf6ResultSeenEntry(rec.id)?.n).toBe(1);
    w.now += 460_000; // the rematch's result comes exactly 480 s after the placeholder was made
    h.onOcrResult(pair("RYU", "RYU"));
    await flush();
    h.onSf6Result();
    expect(w.logs).toHaveLength(1);
    expect(sf6ResultSeenEntry(rec.id)?.n).toBe(2);
  });

  it("notes a versus when both sides read exactly 0.7", async () => {
    const w = { ...sf6World(), roster: [...ROSTER, "Lucky Chloe"] };
    const h = setup(w);
    h.onOcrResult(pair("LUCKYCHXYZ", "LUCKYCHXYZ"));
    await flush();
    expect(sf6VersusStateForTests().versus).toMatchObject({ leftEn: "Lucky Chloe", rightEn: "Lucky Chloe", decided: true });
  });

  it("makes no placeholder while the side is undecided or the battle-log link is off", async () => {
    const w = sf6World();
    let h = setup(w);
    h.onOcrResult(pair("RYU", "KEN"));
    h.onSf6Result();
    w.linkOn = false;
    h = setup(w);
    h.onOcrResult(pair("RYU", "RYU"));
    h.onSf6Result();
    expect(w.logs).toEqual([]);
  });

  it("takes the YOU marker within 300 s: sets the side, the own character, and reopens swapped", async () => {
    const w = sf6World();
    const h = setup(w);
    h.onOcrResult(pair("RYU", "KEN"));
    await flush();
    w.now += 300_000;
    h.onSf6You("R");
    await flush();
    expect(w.settings.pSide).toBe("2P");
    expect(readSettings().sf6MyChar).toMatchObject({ en: "Ken", by: "you" });
    expect(w.nav[w.nav.length - 1]).toBe("/sheet?your=sheet-c-ken&opp=sheet-c-ryu&tab=opponent");
    h.onSf6Result();
    expect(w.logs[0]).toMatchObject({ yourCharId: "c-ken", oppCharId: "c-ryu" });
  });

  it("ignores a YOU marker 1 ms past 300 s after the versus screen", async () => {
    const w = sf6World();
    const h = setup(w);
    h.onOcrResult(pair("RYU", "KEN"));
    await flush();
    w.now += 300_001;
    h.onSf6You("R");
    expect(w.settings.pSide).toBeUndefined();
    expect(sf6VersusStateForTests().versus?.decided).toBe(false);
  });

  it("puts the user on the side of the own character", async () => {
    const w = sf6World();
    w.logs.push({ id: "old", gameId: "g1", yourCharId: "c-ken", oppCharId: "c-ryu", source: "wavu", createdAt: "2026-01-01T00:00:00Z", wavuAt: ["x"] });
    const h = setup(w);
    h.onOcrResult(pair("RYU", "KEN"));
    await flush();
    expect(sf6VersusStateForTests().versus?.youLeft).toBe(false);
    expect(w.nav[0]).toBe("/sheet?your=sheet-c-ken&opp=sheet-c-ryu&tab=opponent");
  });
});
