import { describe, expect, it } from "vitest";
import {
  applyImportedGames,
  backfillResults,
  foldImportedLogs,
  importCharacterNames,
  reconcileImport,
  splitAttachedGames,
  type ImportRow,
} from "../../../lib/imports/reconcile";
import type { MatchLog } from "../../../lib/matchlog/types";

// Local characters of game g1: Jin (6) and Kazuya (8) and Paul (0) have ids; Lidia (39) has none.
const LOCAL: Record<string, string> = { Jin: "c-jin", Kazuya: "c-kaz", Paul: "c-paul" };
const charIdOf = (en: string) => LOCAL[en];
const JIN = 6;
const KAZ = 8;
const PAUL = 0;
const LIDIA = 39;

const D = "2026-05-10T";
const at = (hms: string) => `${D}${hms}.000Z`;
const ms = (hms: string) => Date.parse(at(hms));

function row(hms: string, result: number, over: Partial<ImportRow> = {}): ImportRow {
  return {
    battle_at: at(hms),
    my_id: "MYID00000001",
    my_char: JIN,
    my_power: 120000,
    my_rank: 20,
    my_rounds: result === 1 ? 3 : 1,
    opp_id: "OPPID0000001",
    opp_name: "Rival",
    opp_char: KAZ,
    opp_power: 118000,
    opp_rank: 19,
    opp_rounds: result === 1 ? 1 : 3,
    result,
    created_at: at(hms),
    ...over,
  };
}

function scanned(id: string, hms: string, games: MatchLog["games"], over: Partial<MatchLog> = {}): MatchLog {
  const r: MatchLog = { id, gameId: "g1", yourCharId: "c-jin", oppCharId: "c-kaz", source: "auto", onlineMode: "ranked", createdAt: at(hms), ...over };
  if (games) {
    r.games = games;
    r.result = games.length ? (games.filter((g) => g === "win").length > games.filter((g) => g === "loss").length ? "win" : games.filter((g) => g === "loss").length > games.filter((g) => g === "win").length ? "loss" : "draw") : undefined;
    if (!r.result) delete r.result;
  }
  return r;
}

const run = (logs: MatchLog[], rows: ImportRow[], extra: { deletedIds?: string[]; setFirstTo?: number } = {}) =>
  reconcileImport({ logs, rows, gameId: "g1", charIdOf, setFirstTo: 2, ...extra });

/** The stored list after saving the reconciliation's records (replace by id, append new ones). */
function saveAll(logs: MatchLog[], saves: MatchLog[]): MatchLog[] {
  const out = logs.slice();
  for (const s of saves) {
    const i = out.findIndex((r) => r.id === s.id);
    if (i >= 0) out[i] = s;
    else out.push(s);
  }
  return out;
}

describe("reconcileImport", () => {
  it("attaches results to the scanned record of the same match, even when the clocks disagree", () => {
    const cases: { name: string; created: string; rows: string[]; attachedTo: string }[] = [
      { name: "result half a minute after the scan", created: "20:00:00", rows: ["20:00:30"], attachedTo: "s1" },
      { name: "service clock 50 s behind the scan", created: "20:00:00", rows: ["19:59:10"], attachedTo: "s1" },
      { name: "service clock 9 min ahead (inside the match window)", created: "20:00:00", rows: ["20:09:00"], attachedTo: "s1" },
      { name: "11 min apart is another match", created: "20:00:00", rows: ["20:11:00"], attachedTo: "wavu-" },
    ];
    for (const c of cases) {
      const logs = [scanned("s1", c.created, ["win"])];
      const out = run(logs, c.rows.map((h) => row(h, 1)));
      expect(out.saves, c.name).toHaveLength(1);
      expect(out.saves[0].id.startsWith(c.attachedTo), c.name).toBe(true);
      expect(out.saves[0].oppTekkenId, c.name).toBe("OPPID0000001");
      expect(out.saves[0].wavuAt, c.name).toEqual(c.rows.map(at));
    }
  });

  it("keeps the scan until more games are imported than scanned, then takes the imported games and keeps the scan", () => {
    const logs = [scanned("s1", "20:00:00", ["win", "loss"])];
    const first = run(logs, [row("20:00:30", 1), row("20:03:00", -1)]);
    expect(first.saves).toHaveLength(1);
    const s = first.saves[0];
    expect(s.wavuAt).toEqual([at("20:00:30"), at("20:03:00")]);
    expect(s.games).toEqual(["win", "loss"]);
    expect(s.scanOriginal).toBeUndefined();
    expect(s.yourProwess).toBe(120000);
    expect(s.oppRank).toBe(19);

    const second = run([s], [row("20:00:30", 1), row("20:03:00", -1), row("20:06:00", 1)]);
    expect(second.saves).toHaveLength(1);
    expect(second.saves[0].games).toEqual(["win", "loss", "win"]);
    expect(second.saves[0].result).toBe("win");
    expect(second.saves[0].scanOriginal).toEqual({ games: ["win", "loss"], result: "draw" });
    // Taking the extra time away again restores the scan.
    const back = applyImportedGames({ ...second.saves[0], wavuAt: s.wavuAt, wavuResults: s.wavuResults });
    expect(back.games).toEqual(["win", "loss"]);
    expect(back.scanOriginal).toBeUndefined();
  });

  it("creates a record for a result no scan saw, with a deterministic id", () => {
    const out = run([], [row("20:00:30", -1)]);
    expect(out.saves).toEqual([
      {
        id: `wavu-${Math.floor(ms("20:00:30") / 1000)}-OPPID0000001`,
        gameId: "g1",
        yourCharId: "c-jin",
        oppCharId: "c-kaz",
        games: ["loss"],
        result: "loss",
        onlineMode: "ranked",
        source: "wavu",
        createdAt: at("20:00:30"),
        oppTekkenId: "OPPID0000001",
        yourProwess: 120000,
        oppProwess: 118000,
        yourRank: 20,
        oppRank: 19,
        wavuAt: [at("20:00:30")],
        wavuResults: { [at("20:00:30")]: "loss" },
      },
    ]);
    expect(out.names).toEqual([{ oppId: "OPPID0000001", name: "Rival", seen: at("20:00:30") }]);
  });

  it("leaves a record the user deleted deleted when the same result comes again", () => {
    const first = run([], [row("20:00:30", 1), row("20:02:00", 1)]);
    expect(first.saves).toHaveLength(1);
    const id = first.saves[0].id;
    // The user deleted it; the next import (cursor lost, same rows) finds the tombstone.
    const again = run([], [row("20:00:30", 1), row("20:02:00", 1)], { deletedIds: [id] });
    // The set's later game goes with the deleted record instead of starting a record of its own.
    expect(again.saves).toEqual([]);
    // A game after the deleted set's window is a new match and is kept.
    const later = run([], [row("20:00:30", 1), row("20:02:00", 1), row("20:20:00", -1)], { deletedIds: [id] });
    expect(later.saves.map((s) => s.games)).toEqual([["loss"]]);
  });

  it("counts draws as draws and results that are neither win nor loss as draws", () => {
    const cases: { result: number; want: string }[] = [
      { result: 0, want: "draw" },
      { result: 1, want: "win" },
      { result: -1, want: "loss" },
      { result: 7, want: "draw" },
    ];
    for (const c of cases) {
      const out = run([], [row("20:00:30", c.result)]);
      expect(out.saves[0].games, String(c.result)).toEqual([c.want]);
      expect(Object.values(out.saves[0].wavuResults ?? {}), String(c.result)).toEqual([c.want]);
    }
  });

  it("continues a set within the continuation window and starts a new record after a finished set", () => {
    const cases: { name: string; rows: [string, number][]; records: number; games: string[][] }[] = [
      { name: "7 min later continues", rows: [["20:00:00", 1], ["20:07:00", -1]], records: 1, games: [["win", "loss"]] },
      { name: "9 min later does not", rows: [["20:00:00", 1], ["20:09:00", -1]], records: 2, games: [["win"], ["loss"]] },
      {
        name: "rematch after a finished first-to-2 set",
        rows: [["20:00:00", 1], ["20:02:00", 1], ["20:04:00", -1], ["20:06:00", 1], ["20:08:00", 1]],
        records: 2,
        games: [["win", "win"], ["loss", "win", "win"]],
      },
      { name: "three-game set", rows: [["20:00:00", 1], ["20:02:00", -1], ["20:04:00", 0], ["20:06:00", 1]], records: 1, games: [["win", "loss", "draw", "win"]] },
    ];
    for (const c of cases) {
      const out = run([], c.rows.map(([h, r]) => row(h, r)));
      expect(out.saves.length, c.name).toBe(c.records);
      expect(out.saves.map((s) => s.games), c.name).toEqual(c.games);
    }
  });

  it("continues an unranked set past two wins, and rematch series against two scanned records", () => {
    const unranked = run([], [row("20:00:00", 1, { mode: "unranked" }), row("20:02:00", 1, { mode: "unranked" }), row("20:04:00", 1, { mode: "unranked" })]);
    expect(unranked.saves.map((s) => s.games)).toEqual([["win", "win", "win"]]);
    expect(unranked.saves[0].onlineMode).toBe("unranked");

    // Two scanned sets against the same opponent, 5 minutes apart: the second set's first game was
    // scanned within the tolerance, so it goes to the second record, not on as a continuation.
    const logs = [scanned("s1", "20:00:00", ["win", "win"]), scanned("s2", "20:05:00", ["loss", "loss"])];
    const out = run(logs, [row("20:00:20", 1), row("20:02:30", 1), row("20:05:20", -1), row("20:07:30", -1)]);
    const byId = Object.fromEntries(out.saves.map((s) => [s.id, s.wavuAt]));
    expect(byId).toEqual({ s1: [at("20:00:20"), at("20:02:30")], s2: [at("20:05:20"), at("20:07:30")] });
  });

  it("changes nothing on a second import of the same rows", () => {
    const rows = [row("20:00:30", 1), row("20:03:00", -1), row("20:06:00", 1), row("21:00:00", 1)];
    const logs = [scanned("s1", "20:00:00", ["win", "loss"])];
    const first = run(logs, rows);
    expect(first.saves.length).toBe(2);
    const stored = saveAll(logs, first.saves);
    const second = run(stored, rows);
    expect(second.saves).toEqual([]);
    expect(second.names).toEqual([]);
    expect(second.skipped).toBe(0);
  });

  it("skips rows whose characters have no local character, and follows the rules for scan candidates", () => {
    const skipped = run([], [row("20:00:00", 1, { opp_char: LIDIA }), row("20:01:00", 1, { my_char: 25 })]);
    expect(skipped.saves).toEqual([]);
    expect(skipped.skipped).toBe(2);

    const cases: { name: string; rec: MatchLog; attaches: boolean }[] = [
      { name: "other opponent character", rec: scanned("s", "20:00:00", ["win"], { oppCharId: "c-paul" }), attaches: false },
      { name: "other user character", rec: scanned("s", "20:00:00", ["win"], { yourCharId: "c-paul" }), attaches: false },
      { name: "no user character", rec: scanned("s", "20:00:00", ["win"], { yourCharId: undefined }), attaches: true },
      { name: "unranked record, ranked row", rec: scanned("s", "20:00:00", ["win"], { onlineMode: "unranked" }), attaches: false },
      { name: "another game", rec: scanned("s", "20:00:00", ["win"], { gameId: "g2" }), attaches: false },
      { name: "manual record", rec: scanned("s", "20:00:00", ["win"], { source: "manual" }), attaches: false },
      { name: "placeholder created before the battle", rec: scanned("s", "19:56:00", [], { gamesFromImport: true }), attaches: true },
      { name: "placeholder created after the battle", rec: scanned("s", "20:00:40", [], { gamesFromImport: true }), attaches: false },
    ];
    for (const c of cases) {
      const out = run([c.rec], [row("20:00:30", 1)]);
      const onRec = out.saves.find((s) => s.id === "s");
      expect(!!onRec, c.name).toBe(c.attaches);
      expect(out.saves.length, c.name).toBe(1);
    }
  });

  it("fills a placeholder record from the rows and keeps games the user entered by hand", () => {
    const ph = scanned("p", "20:00:00", [], { gamesFromImport: true, yourCharId: undefined, onlineMode: undefined });
    const out = run([ph], [row("20:01:00", 1, { mode: "unranked" }), row("20:03:00", -1, { mode: "unranked" })]);
    expect(out.saves).toHaveLength(1);
    expect(out.saves[0]).toMatchObject({ id: "p", games: ["win", "loss"], result: "draw", yourCharId: "c-jin", onlineMode: "unranked" });

    const byHand = run([{ ...ph, games: ["loss"], gamesByHand: true }], [row("20:01:00", 1), row("20:03:00", 1)]);
    expect(byHand.saves[0].games).toEqual(["loss"]);
    expect(byHand.saves[0].wavuAt).toHaveLength(2);
  });

  it("uses the Street Fighter 6 id map when one is given", () => {
    const out = reconcileImport({
      logs: [],
      rows: [row("20:00:00", 1, { my_char: 1, opp_char: 2, mode: "unranked" })],
      gameId: "g1",
      charIdOf: (en) => ({ Ryu: "c-ryu", Ken: "c-ken" })[en],
      charEn: (n) => ({ 1: "Ryu", 2: "Ken" })[n],
    });
    expect(out.saves[0]).toMatchObject({ yourCharId: "c-ryu", oppCharId: "c-ken", onlineMode: "unranked" });
  });
});

describe("foldImportedLogs", () => {
  it("folds an imported-only record into the scanned record of the same match", () => {
    const w = run([], [row("20:00:30", 1), row("20:03:00", 1)]).saves[0];
    const s = scanned("s1", "20:00:00", ["win", "win"], { memo: "close", tags: ["a"] });
    const out = foldImportedLogs([s, { ...w, memo: "from import", tags: ["b"], oppName: "Rival" }], ["c-jin", "c-kaz"]);
    expect(out.removes).toEqual([w.id]);
    expect(out.saves).toHaveLength(1);
    expect(out.saves[0]).toMatchObject({
      id: "s1",
      oppTekkenId: "OPPID0000001",
      wavuAt: [at("20:00:30"), at("20:03:00")],
      games: ["win", "win"],
      memo: "close\nfrom import",
      tags: ["a", "b"],
      oppName: "Rival",
      yourProwess: 120000,
    });
  });

  it("does not fold across characters, modes, or when the characters are unknown", () => {
    const w = run([], [row("20:00:30", 1)]).saves[0];
    const cases: { name: string; s: MatchLog; known?: string[]; folds: boolean }[] = [
      { name: "same match", s: scanned("s1", "20:00:00", ["win"]), folds: true },
      { name: "11 minutes apart", s: scanned("s1", "19:49:00", ["win"]), folds: false },
      { name: "other opponent character", s: scanned("s1", "20:00:00", ["win"], { oppCharId: "c-paul" }), folds: false },
      { name: "unranked scan", s: scanned("s1", "20:00:00", ["win"], { onlineMode: "unranked" }), folds: false },
      { name: "imported characters unknown", s: scanned("s1", "20:00:00", ["win"]), known: ["c-paul"], folds: false },
      {
        name: "scan already holding the same id and time",
        s: scanned("s1", "19:40:00", ["win"], { oppTekkenId: "OPPID0000001", wavuAt: [at("20:00:30")] }),
        folds: true,
      },
    ];
    for (const c of cases) {
      const out = foldImportedLogs([c.s, w], c.known);
      expect(out.removes.length === 1, c.name).toBe(c.folds);
    }
  });
});

describe("splitAttachedGames and backfillResults", () => {
  it("hands later games over to the scanned record they were played in", () => {
    const l = scanned("l", "20:00:00", ["win"], {
      oppTekkenId: "OPPID0000001",
      wavuAt: [at("20:00:30"), at("20:06:10")],
      wavuResults: { [at("20:00:30")]: "win", [at("20:06:10")]: "loss" },
    });
    const free = scanned("f", "20:06:00", ["loss"], { yourCharId: undefined });
    const out = splitAttachedGames([l, free]);
    const byId = Object.fromEntries(out.map((r) => [r.id, r]));
    expect(byId.l.wavuAt).toEqual([at("20:00:30")]);
    expect(byId.f).toMatchObject({ oppTekkenId: "OPPID0000001", yourCharId: "c-jin", wavuAt: [at("20:06:10")], wavuResults: { [at("20:06:10")]: "loss" } });
    // Nothing to hand over: no record returned.
    expect(splitAttachedGames([l])).toEqual([]);
  });

  it("fills missing results of attached games and applies them", () => {
    const rec = scanned("s", "20:00:00", ["win"], { oppTekkenId: "OPPID0000001", wavuAt: [at("20:00:30"), at("20:03:00")] });
    const out = backfillResults([rec], [row("20:00:30", -1), row("20:03:00", -1), row("20:09:00", 1, { opp_id: "OTHER" })]);
    expect(out).toHaveLength(1);
    expect(out[0].wavuResults).toEqual({ [at("20:00:30")]: "loss", [at("20:03:00")]: "loss" });
    expect(out[0].games).toEqual(["loss", "loss"]);
    expect(out[0].scanOriginal).toEqual({ games: ["win"], result: "win" });
    expect(backfillResults(out, [row("20:00:30", -1)])).toEqual([]);
  });

  it("names the distinct characters of the rows, leaving out numbers without an entry", () => {
    expect(importCharacterNames([row("20:00:00", 1), row("20:01:00", 1, { my_char: PAUL, opp_char: 37 })])).toEqual(["Jin", "Kazuya", "Paul"]);
  });
});
