import { describe, expect, it } from "vitest";
import * as S from "../../../lib/store/localStore";
import { K } from "../../../lib/store/keys";
import { exportSnapshot, mergeSnapshot, snapshotSignatureForTests, summarizeSnapshot, type BackupSnapshot } from "../../../lib/store/snapshot";
import { freshStore, stamp, T0 } from "./helpers";
import { fillStore } from "./fixture";

const FIELDS = [
  "app", "version", "exportedAt", "games", "characters", "sheets", "settings", "moveMemos", "moveNotes", "moveSteps",
  "played", "eventAttend", "eventNoticeRead", "opponents", "adoptedNotes", "adoptedMatchupNotes", "matchLogs",
  "deletedMatchLogs", "practiceItems", "practiceChecks", "deletedPracticeItems", "deletedPracticeChecks", "combos",
  "deletedCombos", "clips", "deletedClips", "focusItems", "deletedFocusItems", "deletedMoveNotes",
  "deletedMatchupNotes", "deletedMoveSteps", "deletedAdoptedNotes", "deletedAdoptedMatchupNotes", "deletedPlayed",
  "deletedEventAttend", "deletedCards", "deletedLines", "deletedSummaryItems", "deletedCardSummaries",
];

const ts = (n: number) => stamp(T0 - 86_400_000 + n * 1000);
const base = (over: Partial<BackupSnapshot> = {}): Partial<BackupSnapshot> => ({ app: "toravel", version: 1, sheets: [], games: [], characters: [], ...over });

describe("backup document", () => {
  it("exports every field in order, each one filled, without device-local settings", async () => {
    freshStore();
    await fillStore();
    const doc = exportSnapshot();
    expect(Object.keys(doc)).toEqual(FIELDS);
    for (const f of FIELDS) {
      const v = (doc as unknown as Record<string, unknown>)[f];
      const empty = Array.isArray(v) ? v.length === 0 : typeof v === "object" && v !== null && Object.keys(v).length === 0;
      expect(empty, f).toBe(false);
    }
    expect(doc.settings.autoScan).toBeUndefined();
    expect(doc.settings.lastRoute).toBeUndefined();
    expect(doc.settings.recentOpponents).toEqual(["char-b"]);
  });

  it("round-trips the whole document through JSON into a wiped store", async () => {
    freshStore();
    await fillStore();
    const first = exportSnapshot();
    const text = JSON.stringify(first, null, 2);
    S.wipeAllData();
    expect(summarizeSnapshot(exportSnapshot()).matchLogs).toBe(0);
    mergeSnapshot(JSON.parse(text));
    expect(snapshotSignatureForTests(exportSnapshot())).toBe(snapshotSignatureForTests(first));
  });

  it("changes nothing when the same document is merged a second time", async () => {
    const t = freshStore();
    await fillStore();
    const doc = JSON.parse(JSON.stringify(exportSnapshot()));
    freshStore({ now: T0 + 1000 });
    S.saveMatchLog({ id: "mlog-local", createdAt: stamp(T0) });
    mergeSnapshot(doc);
    const once = t.storage.dump();
    const dumpOnce = JSON.stringify(once);
    mergeSnapshot(doc);
    mergeSnapshot(exportSnapshot());
    expect(JSON.stringify(t.storage.dump())).toBe(dumpOnce);
  });

  it("rejects a foreign or incomplete document and leaves the store byte for byte", async () => {
    const t = freshStore();
    await fillStore();
    const before = JSON.stringify(t.storage.dump());
    const bad: unknown[] = [
      null,
      "toravel",
      [],
      base({ app: "other" as "toravel" }),
      { app: "toravel", sheets: [], games: [] },
      { ...base(), sheets: {} },
    ];
    for (const doc of bad) {
      expect(() => mergeSnapshot(doc), JSON.stringify(doc)).toThrow("not-a-toravel-backup");
    }
    expect(JSON.stringify(t.storage.dump())).toBe(before);
  });

  it("summarises a document, and a missing one as zeros", () => {
    expect(summarizeSnapshot(null)).toEqual({ editedChars: 0, moveNotes: 0, matchNotes: 0, matchLogs: 0, lastEditedAt: null });
    const doc = base({
      sheets: [
        { id: "s1", characterId: "a", touched: true, updatedAt: "2026-01-02T00:00:00.000Z", notes: [{ id: "n", text: " x " }, { id: "m", text: " " }] },
        { id: "s2", characterId: "a", cards: [{ id: "c", lines: [{ id: "l", pinned: true }] }], updatedAt: "2026-01-03T00:00:00.000Z" },
        { id: "s3", characterId: "b" },
      ],
      moveMemos: { a: "x", b: " " },
      matchLogs: [{ id: "m1" }, { id: "m2" }],
    });
    expect(summarizeSnapshot(doc)).toEqual({ editedChars: 1, moveNotes: 1, matchNotes: 1, matchLogs: 2, lastEditedAt: "2026-01-03T00:00:00.000Z" });
    expect(summarizeSnapshot({ ...doc, moveNotes: { k: [{ id: "1" }, { id: "2" }] } }).moveNotes).toBe(2);
  });
});

describe("merge rules", () => {
  const card = (id: string, u: string, extra: Record<string, unknown> = {}) => ({ id, sheetId: "s", label: id, order: 0, lines: [], u, ...extra });
  const sheet = (cards: unknown[], extra: Record<string, unknown> = {}) => ({ id: "s", gameId: "g", characterId: "c", cards, notes: [], updatedAt: "2026-01-01T00:00:00.000Z", ...extra });

  it("keeps a card deleted locally after the incoming edit, and brings back one edited after the deletion", () => {
    freshStore();
    S.writeJson(K.sheets, [sheet([])]);
    S.writeJson(K.cardsDeleted, [{ id: "old", at: ts(5) }, { id: "new", at: ts(5) }]);
    mergeSnapshot(base({ sheets: [sheet([card("old", ts(4)), card("new", ts(6))]) as never] }));
    expect((S.readList<{ cards: { id: string }[] }>(K.sheets)[0].cards).map((c) => c.id)).toEqual(["new"]);
  });

  it("applies tombstones that come with the document", () => {
    freshStore();
    S.writeJson(K.sheets, [sheet([card("a", ts(1)), card("b", ts(9))])]);
    mergeSnapshot(base({ sheets: [], deletedCards: [{ id: "a", at: ts(5) }, { id: "b", at: ts(5) }] }));
    expect(S.readList<{ cards: { id: string }[] }>(K.sheets)[0].cards.map((c) => c.id)).toEqual(["b"]);
  });

  it("keeps the newer stamp when both sides edited the card, ties going by direction", () => {
    const rows: Array<[string, string, "incoming" | "local", string]> = [
      [ts(1), ts(2), "incoming", "in"],
      [ts(2), ts(1), "incoming", "local"],
      [ts(1), ts(1), "incoming", "in"],
      [ts(1), ts(1), "local", "local"],
    ];
    for (const [lu, iu, dir, want] of rows) {
      freshStore();
      S.writeJson(K.sheets, [sheet([card("a", lu, { label: "local" })])]);
      mergeSnapshot(base({ sheets: [sheet([card("a", iu, { label: "in" })]) as never] }), dir);
      expect(S.readList<{ cards: { label: string }[] }>(K.sheets)[0].cards[0].label, `${lu} ${iu} ${dir}`).toBe(want);
    }
  });

  it("merges lines of a card held on both sides and keeps lines only either side has", () => {
    freshStore();
    S.writeJson(K.sheets, [sheet([card("a", ts(1), { lines: [{ id: "l1", text: "local", u: ts(1), order: 0 }] })])]);
    mergeSnapshot(base({ sheets: [sheet([card("a", ts(2), { lines: [{ id: "l2", text: "in", u: ts(2), order: 1 }] })]) as never] }));
    const lines = S.readList<{ cards: { lines: { id: string; order: number }[] }[] }>(K.sheets)[0].cards[0].lines;
    expect(lines.map((l) => [l.id, l.order])).toEqual([["l1", 0], ["l2", 1]]);
  });

  it("gives a line held by two cards to the card with the later copy, equal stamps to the greater card id", () => {
    for (const [ua, ub, owner] of [[ts(2), ts(1), "a"], [ts(1), ts(2), "b"], [ts(1), ts(1), "b"]] as const) {
      freshStore();
      S.writeJson(K.sheets, [sheet([card("a", ts(0), { lines: [{ id: "l", u: ua }] })])]);
      mergeSnapshot(base({ sheets: [sheet([card("a", ts(0)), card("b", ts(0), { lines: [{ id: "l", u: ub }] })]) as never] }));
      const cards = S.readList<{ id: string; lines: { id: string }[] }>(K.sheets)[0] as unknown as { cards: { id: string; lines: unknown[] }[] };
      expect(cards.cards.filter((c) => c.lines.length).map((c) => c.id), `${ua} ${ub}`).toEqual([owner]);
    }
  });

  it("merges two sheets of one character down to the one with a pinned line", () => {
    freshStore();
    S.writeJson(K.sheets, [{ id: "blank", gameId: "g", characterId: "c", cards: [] }]);
    mergeSnapshot(base({ sheets: [{ id: "full", gameId: "g", characterId: "c", cards: [{ id: "k", lines: [{ id: "l", pinned: true }] }] }] as never }));
    expect(S.readList<{ id: string }>(K.sheets).map((s) => s.id)).toEqual(["full"]);
  });

  it("drops a match record deleted on one side even when the other side edited it later", () => {
    freshStore();
    S.writeJson(K.matchLogs, [{ id: "m", createdAt: ts(0), updatedAt: ts(9) }]);
    mergeSnapshot(base({ deletedMatchLogs: [{ id: "m", at: ts(5) }] }));
    expect(S.listMatchLogs()).toEqual([]);
    expect(S.matchLogTombstones()).toEqual([{ id: "m", at: ts(5) }]);
  });

  it("drops tombstoned drills, combos, clips and focus items whatever their date; newer or equal incoming wins", () => {
    const lists: Array<[string, keyof BackupSnapshot, keyof BackupSnapshot]> = [
      [K.practice, "practiceItems", "deletedPracticeItems"],
      [K.combos, "combos", "deletedCombos"],
      [K.clips, "clips", "deletedClips"],
      [K.focus, "focusItems", "deletedFocusItems"],
    ];
    for (const [key, field, tombField] of lists) {
      freshStore();
      S.writeJson(key, [
        { id: "dead", updatedAt: ts(9) },
        { id: "eq", updatedAt: ts(3), v: "local" },
        { id: "newer", updatedAt: ts(4), v: "local" },
        { id: "byCreated", createdAt: ts(1), v: "local" },
      ]);
      mergeSnapshot(
        base({
          [field]: [
            { id: "eq", updatedAt: ts(3), v: "in" },
            { id: "newer", updatedAt: ts(2), v: "in" },
            { id: "byCreated", createdAt: ts(2), v: "in" },
            { id: "fresh", updatedAt: ts(1) },
          ],
          [tombField]: [{ id: "dead", at: ts(1) }],
        } as never),
      );
      const got = Object.fromEntries(S.readList<{ id: string; v?: string }>(key).map((r) => [r.id, r.v ?? "-"]));
      expect(got, key).toEqual({ eq: "in", newer: "local", byCreated: "in", fresh: "-" });
    }
  });

  it("keeps a check-off edited after or at its deletion and drops one edited before", () => {
    freshStore();
    S.writeJson(K.practiceChecks, [
      { itemId: "a", date: "d1", updatedAt: ts(9) },
      { itemId: "a", date: "d2", updatedAt: ts(1) },
      { itemId: "a", date: "d3", updatedAt: ts(5) },
    ]);
    mergeSnapshot(
      base({
        deletedPracticeChecks: [
          { itemId: "a", date: "d1", at: ts(5) },
          { itemId: "a", date: "d2", at: ts(5) },
          { itemId: "a", date: "d3", at: ts(5) },
        ],
      }),
    );
    expect(S.readList<{ date: string }>(K.practiceChecks).map((c) => c.date)).toEqual(["d1", "d3"]);
  });

  it("keeps local settings on a tie with direction local and never replaces device-local fields", () => {
    freshStore();
    S.writeJson(K.settings, { lang: "ja", autoScan: false, scanMode: "steam", settingsUpdatedAt: ts(1) });
    const incoming = { lang: "en", autoScan: true, scanMode: "console", extra: 1, settingsUpdatedAt: ts(1) };
    mergeSnapshot(base({ settings: incoming }), "local");
    expect(S.readSettings()).toMatchObject({ lang: "ja", autoScan: false, scanMode: "steam", extra: 1 });
    mergeSnapshot(base({ settings: { ...incoming, settingsUpdatedAt: ts(2) } }));
    expect(S.readSettings()).toMatchObject({ lang: "en", autoScan: false, scanMode: "steam", settingsUpdatedAt: ts(2) });
  });

  it("forgets notice reads older than 60 days, keeps one exactly 60 days old and keeps the first read time", () => {
    freshStore();
    S.writeJson(K.eventNoticeRead, { old: stamp(T0 - 61 * 86_400_000), a: ts(5), edge: stamp(T0 - 60 * 86_400_000) });
    mergeSnapshot(base({ eventNoticeRead: { a: ts(2), b: ts(3), old2: stamp(T0 - 70 * 86_400_000), edge2: stamp(T0 - 60 * 86_400_000 - 1) } }));
    expect(S.readObject(K.eventNoticeRead)).toEqual({ a: ts(2), edge: stamp(T0 - 60 * 86_400_000), b: ts(3) });
  });

  it("unions move notes by id, later u winning, minus tombstoned notes", () => {
    freshStore();
    S.writeJson(K.moveNotes, { m: [{ id: "1", text: "local", u: ts(5) }, { id: "2", text: "local", u: ts(1) }, { id: "3", text: "x" }] });
    mergeSnapshot(base({ moveNotes: { m: [{ id: "2", text: "in", u: ts(3) }, { id: "1", text: "in", u: ts(4) }], n: [{ id: "9", text: "d" }] }, deletedMoveNotes: [{ id: "9", at: ts(1) }] }));
    expect(S.readObject(K.moveNotes)).toEqual({ m: [{ id: "2", text: "in", u: ts(3) }, { id: "1", text: "local", u: ts(5) }, { id: "3", text: "x" }] });
  });

  it("keeps a sidestep value or mark set again after its deletion, and drops older ones", () => {
    freshStore();
    S.writeJson(K.moveSteps, { again: { l: "○", u: ts(6) }, stale: { l: "○", u: ts(2) } });
    S.writeJson(K.played, { again: ts(6), stale: ts(2) });
    mergeSnapshot(
      base({
        moveSteps: { incomingNew: { r: "×", u: ts(1) } },
        played: { stale: ts(1) },
        deletedMoveSteps: [{ id: "again", at: ts(5) }, { id: "stale", at: ts(5) }],
        deletedPlayed: [{ id: "again", at: ts(5) }, { id: "stale", at: ts(5) }],
      }),
    );
    expect(Object.keys(S.readObject(K.moveSteps))).toEqual(["again", "incomingNew"]);
    expect(S.readObject(K.played)).toEqual({ again: ts(6) });
  });

  it("folds opponent names and forwards a merged record's memo to its target", () => {
    freshStore();
    S.writeJson(K.opponents, {
      "name:Foo": { names: [{ name: "Foo", seen: ts(1), source: "ocr" }], lines: [{ id: "1", text: "上段" }], updatedAt: ts(1), memoAt: ts(1) },
    });
    mergeSnapshot(
      base({
        opponents: {
          "name:Foo": { names: [{ name: "Foo", seen: ts(3), source: "ocr" }], mergedInto: "tid:ABCDEFGHJKLM", updatedAt: ts(3) },
          "tid:ABCDEFGHJKLM": { names: [{ name: "Foo2", seen: ts(2), source: "wavu" }], lines: [{ id: "2", text: "下段" }], updatedAt: ts(2) },
          bad: { updatedAt: ts(1) },
        } as never,
      }),
    );
    const o = S.readObject<Record<string, Record<string, unknown>>>(K.opponents);
    expect(o["name:Foo"]).toEqual({ names: [{ name: "Foo", seen: ts(3), source: "ocr" }], mergedInto: "tid:ABCDEFGHJKLM", updatedAt: ts(3) });
    expect((o["tid:ABCDEFGHJKLM"].lines as { text: string }[]).map((l) => l.text)).toEqual(["下段", "上段"]);
    expect(o["tid:ABCDEFGHJKLM"].names).toEqual([{ name: "Foo2", seen: ts(2), source: "wavu" }, { name: "Foo", seen: ts(3), source: "ocr" }]);
    expect(o.bad).toBeUndefined();
  });
});

describe("deleted stays deleted", () => {
  // Each kind holds a record "gone" named by a tombstone dated ts(5) and a record "kept" that nothing names.
  // Kinds whose items come back only when stamped strictly later carry the tombstone's own stamp (a tie
  // is no comeback); kinds where the tombstone always wins carry a later stamp. The record sits on one
  // side and the tombstone on the other, both ways round, the other side holding an empty container.
  const AT = ts(5);
  const tomb = { id: "gone", at: AT };
  const sheetOf = (extra: Record<string, unknown>) => ({ id: "s", gameId: "g", characterId: "c", updatedAt: ts(1), ...extra });
  const cardOf = (extra: Record<string, unknown>) => ({ id: "c1", sheetId: "s", label: "c1", order: 0, u: ts(1), lines: [], ...extra });
  const dated = (updatedAt: string) => [{ id: "gone", createdAt: ts(0), updatedAt }, { id: "kept", createdAt: ts(0) }];
  type Row = [string, keyof BackupSnapshot, string, keyof BackupSnapshot, string, unknown, unknown, unknown?];
  const rows: Row[] = [
    ["match records", "matchLogs", K.matchLogs, "deletedMatchLogs", K.matchLogsDeleted, dated(ts(6)), []],
    ["drills", "practiceItems", K.practice, "deletedPracticeItems", K.practiceDeleted, dated(ts(6)), []],
    ["combos", "combos", K.combos, "deletedCombos", K.combosDeleted, dated(ts(6)), []],
    ["clips", "clips", K.clips, "deletedClips", K.clipsDeleted, dated(ts(6)), []],
    ["focus items", "focusItems", K.focus, "deletedFocusItems", K.focusDeleted, dated(ts(6)), []],
    [
      "check-offs (edited before the deletion)",
      "practiceChecks", K.practiceChecks, "deletedPracticeChecks", K.practiceChecksDeleted,
      [{ itemId: "gone", date: "d", updatedAt: ts(4) }, { itemId: "kept", date: "d", updatedAt: ts(4) }], [],
      { itemId: "gone", date: "d", at: AT },
    ],
    ["move notes", "moveNotes", K.moveNotes, "deletedMoveNotes", K.moveNotesDeleted, { m: [{ id: "gone", text: "x", u: ts(6) }, { id: "kept", text: "y", u: ts(1) }] }, {}],
    ["sidestep records", "moveSteps", K.moveSteps, "deletedMoveSteps", K.moveStepsDeleted, { gone: { l: "○", u: AT }, kept: { l: "○", u: ts(1) } }, {}],
    ["played marks", "played", K.played, "deletedPlayed", K.playedDeleted, { gone: AT, kept: ts(1) }, {}],
    ["attendance marks", "eventAttend", K.eventAttend, "deletedEventAttend", K.eventAttendDeleted, { gone: AT, kept: ts(1) }, {}],
    ["adopted notes", "adoptedNotes", K.adoptedNotes, "deletedAdoptedNotes", K.adoptedNotesDeleted, { k: [{ id: "gone", text: "x", u: AT }, { id: "kept", text: "y" }] }, {}],
    [
      "adopted matchup notes",
      "adoptedMatchupNotes", K.adoptedMatchupNotes, "deletedAdoptedMatchupNotes", K.adoptedMatchupDeleted,
      { k: [{ id: "gone", text: "x", col: 0, u: AT }, { id: "kept", text: "y", col: 1 }] }, {},
    ],
    [
      "cards",
      "sheets", K.sheets, "deletedCards", K.cardsDeleted,
      [sheetOf({ cards: [cardOf({ id: "gone", u: AT }), cardOf({ id: "kept" })] })], [sheetOf({ cards: [] })],
    ],
    [
      "card lines",
      "sheets", K.sheets, "deletedLines", K.linesDeleted,
      [sheetOf({ cards: [cardOf({ lines: [{ id: "gone", u: AT }, { id: "kept", u: ts(1) }] })] })], [sheetOf({ cards: [] })],
    ],
    [
      "summary items",
      "sheets", K.sheets, "deletedSummaryItems", K.summaryItemsDeleted,
      [sheetOf({ cards: [cardOf({ summaryItems: [{ id: "gone", u: AT }, { id: "kept", u: ts(1) }] })] })],
      [sheetOf({ cards: [cardOf({ summaryItems: [] })] })],
    ],
    [
      "sheet notes",
      "sheets", K.sheets, "deletedMatchupNotes", K.matchupNotesDeleted,
      [sheetOf({ cards: [], notes: [{ id: "gone", text: "x", u: AT }, { id: "kept", text: "y", u: ts(1) }] })], [sheetOf({ cards: [], notes: [] })],
    ],
    [
      "sheets",
      "sheets", K.sheets, "deletedSheets", K.sheetsDeleted,
      [{ id: "gone", gameId: "g", characterId: "a", touched: true, updatedAt: ts(6) }, { id: "kept", gameId: "g", characterId: "b", touched: true }], [],
    ],
    ["games", "games", K.games, "deletedGames", K.gamesDeleted, [{ id: "gone" }, { id: "kept" }], []],
    ["characters", "characters", K.characters, "deletedCharacters", K.charactersDeleted, [{ id: "gone" }, { id: "kept" }], []],
  ];

  it.each(rows)("%s: a deleted record stays deleted whichever side holds it", (_, field, key, tombField, tombKey, value, empty, t) => {
    for (const recordSide of ["local", "incoming"] as const) {
      freshStore();
      const doc: Record<string, unknown> = base();
      if (recordSide === "local") {
        S.writeJson(key, value);
        doc[field] = empty;
        doc[tombField] = [t ?? tomb];
      } else {
        S.writeJson(key, empty);
        S.writeJson(tombKey, [t ?? tomb]);
        doc[field] = value;
      }
      mergeSnapshot(doc);
      const got = JSON.stringify(exportSnapshot()[field]);
      expect(got, recordSide).not.toContain('"gone"');
      expect(got, recordSide).toContain('"kept"');
    }
  });
});

describe("merge under quota", () => {
  it("leaves the store as it was when the quota fails in the middle of a merge", async () => {
    const t = freshStore();
    await fillStore();
    t.storage.setItem(K.events, "e".repeat(2000)); // evictable cache: evicted on the first failure, then put back
    const before = JSON.stringify(t.storage.dump());
    t.storage.quota = t.storage.usage + 500;
    const doc = base({
      sheets: [{ id: "sheet-2", gameId: "tekken8", characterId: "char-a", touched: true, cards: [] }] as never,
      matchLogs: [{ id: "big", createdAt: ts(1), memo: "x".repeat(5000) }] as never,
    });
    let err: unknown;
    try {
      mergeSnapshot(doc);
    } catch (e) {
      err = e;
    }
    expect(S.isQuotaError(err)).toBe(true);
    expect(JSON.stringify(t.storage.dump())).toBe(before);
    expect(S.listMatchLogs().some((r) => r.id === "big")).toBe(false);
    t.storage.quota = Infinity;
    mergeSnapshot(doc);
    expect(S.listMatchLogs().some((r) => r.id === "big")).toBe(true);
  });
});

describe("merge edges", () => {
  it("does nothing without local storage but still rejects a foreign document", () => {
    S.configureStore({ storage: null, events: null });
    expect(() => mergeSnapshot(base({ matchLogs: [{ id: "m" }] as never }))).not.toThrow();
    expect(() => mergeSnapshot({ app: "x" })).toThrow("not-a-toravel-backup");
  });

  it("keeps per id the later tombstone of either side and drops expired ones", () => {
    freshStore();
    S.writeJson(K.combosDeleted, [{ id: "a", at: ts(5) }, { id: "b", at: ts(1) }]);
    mergeSnapshot(base({ deletedCombos: [{ id: "a", at: ts(2) }, { id: "b", at: ts(7) }, { id: "old", at: stamp(T0 - 200 * 86_400_000) }] }));
    expect(S.readTombstones(K.combosDeleted)).toEqual([{ id: "a", at: ts(5) }, { id: "b", at: ts(7) }]);
  });

  it("merges games and characters by identity, the local copy staying only with direction local", () => {
    freshStore();
    S.writeJson(K.characters, [{ id: "a", name: "local" }, { id: "b", name: "only local" }]);
    mergeSnapshot(base({ characters: [{ id: "c", name: "new" }, { id: "a", name: "incoming" }] }));
    expect(S.readList(K.characters)).toEqual([{ id: "c", name: "new" }, { id: "a", name: "incoming" }, { id: "b", name: "only local" }]);
    S.writeJson(K.characters, [{ id: "a", name: "local" }]);
    mergeSnapshot(base({ characters: [{ id: "a", name: "incoming" }] }), "local");
    expect(S.readList(K.characters)).toEqual([{ id: "a", name: "local" }]);
  });

  it("notifies subscribers once for a whole merge", async () => {
    freshStore();
    let calls = 0;
    S.subscribeStore(() => calls++);
    mergeSnapshot(base({ matchLogs: [{ id: "m", createdAt: ts(1) }] as never, combos: [{ id: "c", updatedAt: ts(1) }] as never, sheets: [{ id: "s", gameId: "g", characterId: "c" }] as never }));
    await new Promise((r) => setTimeout(r, 0));
    expect(calls).toBe(1);
  });
});
