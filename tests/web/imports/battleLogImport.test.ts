import { beforeEach, describe, expect, it } from "vitest";
import { configureStore, readSettings, patchSettings } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { deleteMatchLog, listMatchLogs, upsertMatchLog } from "../../../lib/matchlog/matchLogStore";
import type { MatchLog } from "../../../lib/matchlog/types";
import { listCharacters } from "../../../lib/store/sheets";
import { configureImportApply, applyImportRows, ensureImportCharacters } from "../../../lib/imports/applyImport";
import { configureBattleLogLink, handleLinkEvent, importBattleLog, type BbcStatus } from "../../../lib/imports/battleLogLink";
import type { ImportRow } from "../../../lib/imports/reconcile";

const T0 = Date.parse("2026-07-01T20:00:00.000Z");
const SID = "1234567890";
let now = T0;
let statuses: BbcStatus[] = [];
let toasts: number[] = [];
let fetches: string[] = [];
let own: unknown[] = [];
let reports: string[] = [];
let allowed = true;

const iso = (ms: number) => new Date(ms).toISOString();
const MIN = 60_000;

function entry(atMs: number, mine: number[], theirs: number[], oppSid = 555, type = 1) {
  return {
    uploaded_at: Math.floor(atMs / 1000),
    replay_battle_type: type,
    player1_info: { player: { short_id: Number(SID), fighter_id: "Me" }, playing_character_tool_name: "ryu", playing_character_id: 1, round_results: mine },
    player2_info: { player: { short_id: oppSid, fighter_id: `Opp<${oppSid}>` }, playing_character_tool_name: "ken", playing_character_id: 2, round_results: theirs },
  };
}
const doc = (list: unknown[]) => JSON.stringify({ props: { pageProps: { common: { statusCode: 200 }, replay_list: list } } });

function placeholder(id: string, createdMs: number, over: Partial<MatchLog> = {}): MatchLog {
  return { id, gameId: "sf6", oppCharId: "char-ken", source: "auto", gamesFromImport: true, createdAt: iso(createdMs), ...over };
}

beforeEach(() => {
  now = T0;
  statuses = [];
  toasts = [];
  fetches = [];
  own = [];
  reports = [];
  allowed = true;
  let n = 0;
  configureStore({
    storage: new MemoryStorage(undefined, {
      "toravel.games.v1": JSON.stringify([{ id: "sf6", name: "Street Fighter 6", slug: "sf6" }]),
      "toravel.characters.v1": JSON.stringify([{ id: "char-ken", gameId: "sf6", name: "ケン", nameEn: "Ken" }]),
      "toravel.settings.v1": JSON.stringify({ sf6BbcSid: SID, sf6BbcEnabled: true }),
    }),
    events: null,
    now: () => now,
    hasUserAgentData: () => false,
    randomUUID: () => `00000000-0000-4000-8000-${String(++n).padStart(12, "0")}`,
  });
  configureImportApply({
    installationId: () => "inst0001",
    readsHere: () => false,
    reportsAllowed: () => allowed,
    sendReport: async (m) => {
      reports.push(m);
      return true;
    },
    japaneseName: (en) => ({ Ryu: "リュウ" })[en] ?? en,
    cloudSettled: () => true,
  });
  configureBattleLogLink({
    now: () => now,
    emit: (d) => statuses.push(d),
    toastImported: (k) => toasts.push(k),
    onOwnCharacter: (r) => own.push(r),
    fetch: async (sid) => void fetches.push(sid),
    login: async () => {},
  });
});

describe("importing a battle log", () => {
  it("fills the waiting placeholder, makes records for the rest, and changes nothing the second time", () => {
    upsertMatchLog(placeholder("mlog-ph", T0 - 40 * MIN));
    now = T0;
    const text = doc([entry(T0 - 30 * MIN, [1, 1], [0]), entry(T0 - 38 * MIN, [1, 0], [0, 1, 1], 777)]);
    handleLinkEvent("battlelog", text);
    expect(statuses).toEqual([{ kind: "ok", n: 2 }]);
    expect(toasts).toEqual([2]);
    expect(own).toEqual([{ en: "Ryu", at: iso(T0 - 30 * MIN), by: "bbc" }]);
    const ryu = listCharacters().find((c) => c.nameEn === "Ryu");
    expect(ryu).toMatchObject({ gameId: "sf6", name: "リュウ" });
    const logs = listMatchLogs();
    const ph = logs.find((r) => r.id === "mlog-ph")!;
    expect(ph).toMatchObject({ oppTekkenId: "777", games: ["loss"], yourCharId: ryu!.id, onlineMode: "ranked" });
    expect(logs.find((r) => r.source === "wavu")).toMatchObject({ oppTekkenId: "555", games: ["win"], oppCharId: "char-ken" });
    expect(readSettings().sf6BbcLastAt).toBe(iso(T0));

    const before = JSON.stringify(listMatchLogs());
    expect(importBattleLog(text)).toBe(0);
    expect(JSON.stringify(listMatchLogs())).toBe(before);
  });

  it("deletes placeholders the battle log shows never became a match, and keeps the rest", () => {
    const oldest = T0 - 60 * MIN;
    const cases: { id: string; rec: MatchLog; kept: boolean }[] = [
      { id: "young", rec: placeholder("young", T0 - 29 * MIN), kept: true },
      { id: "old", rec: placeholder("old", T0 - 31 * MIN), kept: false },
      { id: "before-page", rec: placeholder("before-page", oldest - MIN), kept: true },
      { id: "with-memo", rec: placeholder("with-memo", T0 - 31 * MIN, { memo: "laggy" }), kept: true },
      { id: "with-blank-memo", rec: placeholder("with-blank-memo", T0 - 31 * MIN, { oppName: "  " }), kept: false },
      { id: "with-tags", rec: placeholder("with-tags", T0 - 31 * MIN, { tags: ["t1"] }), kept: true },
      { id: "with-games", rec: placeholder("with-games", T0 - 31 * MIN, { games: ["win"] }), kept: true },
      { id: "scanned", rec: placeholder("scanned", T0 - 31 * MIN, { gamesFromImport: undefined }), kept: true },
    ];
    for (const c of cases) upsertMatchLog(c.rec);
    // One battle, long ago, against a character no placeholder waits for.
    const text = JSON.stringify({
      props: { pageProps: { common: { statusCode: 200 }, replay_list: [{ ...entry(oldest, [1, 1], [0]), player2_info: { player: { short_id: 9, fighter_id: "x" }, playing_character_tool_name: "cammy", playing_character_id: 5, round_results: [] } }] } },
    });
    expect(importBattleLog(text)).toBe(1);
    const left = new Set(listMatchLogs().map((r) => r.id));
    for (const c of cases) expect(left.has(c.id), c.id).toBe(c.kept);
  });

  it("refuses a document that is not a battle log: nothing changes but the error time", () => {
    upsertMatchLog(placeholder("old", T0 - 31 * MIN));
    const before = JSON.stringify(listMatchLogs());
    for (const text of ["<html></html>", JSON.stringify({ props: { pageProps: { common: { statusCode: 500 }, replay_list: [] } } }), doc(null as unknown as unknown[])]) {
      statuses = [];
      handleLinkEvent("battlelog", text);
      expect(statuses).toEqual([{ kind: "error" }]);
      expect(JSON.stringify(listMatchLogs())).toBe(before);
    }
    expect(readSettings().sf6BbcErrorAt).toBe(iso(T0));
    expect(readSettings().sf6BbcLastAt).toBeUndefined();
    // A good read clears the error.
    expect(importBattleLog(doc([]))).toBe(0);
    expect(readSettings().sf6BbcErrorAt).toBeUndefined();
  });

  it("stores a profile number of digits only and fetches when it changed or a sign-in asked for it", () => {
    patchSettings({ sf6BbcSid: undefined, sf6BbcEnabled: undefined });
    const cases: { p: unknown; sid: string | undefined; fetched: string[] }[] = [
      { p: "12a", sid: undefined, fetched: [] },
      { p: 12, sid: undefined, fetched: [] },
      { p: "0012", sid: "0012", fetched: ["0012"] },
      { p: "0012", sid: "0012", fetched: ["0012"] },
      { p: "98", sid: "98", fetched: ["0012", "98"] },
    ];
    for (const c of cases) {
      handleLinkEvent("sid", c.p);
      expect(readSettings().sf6BbcSid, String(c.p)).toBe(c.sid);
      expect(fetches, String(c.p)).toEqual(c.fetched);
    }
    expect(readSettings().sf6BbcEnabled).toBe(true);
  });
});

describe("settling name reads on import", () => {
  const row = (over: Partial<ImportRow> = {}): ImportRow => ({
    battle_at: iso(T0 + 30_000),
    my_id: "MYID00000001",
    my_char: 6,
    my_power: null,
    my_rank: null,
    my_rounds: 3,
    opp_id: "OPPID0000001",
    opp_name: "TrueName",
    opp_char: 8,
    opp_power: null,
    opp_rank: null,
    opp_rounds: 1,
    result: 1,
    created_at: iso(T0 + 30_000),
    ...over,
  });

  it("reports a misread name only while reports are allowed, and drops the reads either way", () => {
    const cases: { name: string; allowed: boolean; by: string; reads: string[]; sent: number }[] = [
      { name: "misread, reports allowed", allowed: true, by: "inst0001", reads: ["TrueNarne"], sent: 1 },
      { name: "misread, reports off", allowed: false, by: "inst0001", reads: ["TrueNarne"], sent: 0 },
      { name: "read right", allowed: true, by: "inst0001", reads: ["TrueName"], sent: 0 },
      { name: "read on another installation", allowed: true, by: "other999", reads: ["TrueNarne"], sent: 0 },
      { name: "an id on screen", allowed: true, by: "inst0001", reads: ["1234-5678-9012"], sent: 0 },
    ];
    for (const c of cases) {
      for (const r of listMatchLogs()) deleteMatchLog(r.id);
      reports = [];
      allowed = c.allowed;
      const rec: MatchLog = {
        id: `mlog-${c.name.length}-${c.by}-${c.allowed}`,
        gameId: "sf6",
        yourCharId: "c-jin",
        oppCharId: "c-kaz",
        source: "auto",
        onlineMode: "ranked",
        createdAt: iso(T0),
        oppNameReads: c.reads,
        nameReadBy: c.by,
      };
      upsertMatchLog(rec);
      const ids: Record<string, string> = { Jin: "c-jin", Kazuya: "c-kaz" };
      expect(applyImportRows([row()], "sf6", (en) => ids[en], undefined, 2), c.name).toBe(1);
      expect(reports.length, c.name).toBe(c.sent);
      const saved = listMatchLogs().find((r) => r.id === rec.id)!;
      if (c.by === "inst0001") expect(saved.oppNameReads, c.name).toBeUndefined();
      if (c.sent) {
        const [title, body] = reports[0].split("\n");
        expect(title).toBe("プレイヤー名の読み違いのデータ（自動送信）");
        expect(JSON.parse(body)).toMatchObject({ src: "name-miss", trueName: "TrueName", reads: ["TrueNarne"], shown: null });
      }
    }
  });

  it("does not map characters for old data without English names", () => {
    configureStore({
      storage: new MemoryStorage(undefined, {
        "toravel.characters.v1": JSON.stringify([{ id: "c1", gameId: "sf6", name: "リュウ" }]),
        "toravel.matchlogs.v1": JSON.stringify([{ id: "m1", gameId: "sf6", oppCharId: "c1", source: "manual", createdAt: iso(T0) }]),
      }),
      events: null,
      now: () => now,
      hasUserAgentData: () => false,
    });
    expect(ensureImportCharacters("sf6", ["Ryu"], false)).toBeNull();
    configureImportApply({ cloudSettled: () => false });
    expect(ensureImportCharacters("other", ["Ryu"], false)).toBeNull();
    configureImportApply({ cloudSettled: () => true });
    expect(ensureImportCharacters("other", ["Ryu"], false)?.("RYU")).toMatch(/^char-/);
  });
});
