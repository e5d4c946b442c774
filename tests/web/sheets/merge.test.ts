// Sheet operations on two replicas, exchanged through the backup document's merge.
import { describe, expect, it } from "vitest";
import * as Op from "../../../lib/sheets/operations";
import { commit } from "../../../lib/sheets/sheetStore";
import { importBackupText } from "../../../lib/settings/backupFile";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { exportSnapshot, mergeSnapshot } from "../../../lib/store/snapshot";
import { listCharacters, listGames, listSheets, saveSheetSync, sheetStore } from "../../../lib/store/sheets";
import { freshStore, T0 } from "../store/helpers";
import { smallSheet } from "./fixture";

function rng(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

describe("deleted sheets, games and characters across backups", () => {
  async function storeWithOne() {
    freshStore();
    await sheetStore.saveGame({ id: "tekken8", name: "Tekken 8", slug: "tekken8" });
    await sheetStore.saveCharacter({ id: "char-1", gameId: "tekken8", name: "ジン", nameEn: "Jin" });
    saveSheetSync(smallSheet());
  }

  it("keeps a deleted sheet, character and game deleted after merging an older backup that still holds them", async () => {
    await storeWithOne();
    const older = JSON.parse(JSON.stringify(exportSnapshot()));
    expect(older.deletedSheets).toBeUndefined();
    await sheetStore.deleteSheet("sheet-1");
    await sheetStore.deleteCharacter("char-1");
    await sheetStore.deleteGame("tekken8");
    mergeSnapshot(older);
    expect(listSheets()).toEqual([]);
    expect(listCharacters()).toEqual([]);
    expect(listGames()).toEqual([]);
    // The marks travel: a third store that merges this one's document drops its own copies too.
    const doc = exportSnapshot();
    expect(doc.deletedSheets!.map((t) => t.id)).toEqual(["sheet-1"]);
    freshStore();
    mergeSnapshot(older);
    expect(listSheets()).toHaveLength(1);
    mergeSnapshot(doc);
    expect(listSheets()).toEqual([]);
    expect(listCharacters()).toEqual([]);
  });

  it("still imports an older file without the lists, and a record saved again under its id comes back", async () => {
    await storeWithOne();
    const text = JSON.stringify(exportSnapshot());
    expect(text).not.toContain("deletedSheets");
    freshStore();
    expect(importBackupText(text, "en").ok).toBe(true);
    expect(listSheets().map((s) => s.id)).toEqual(["sheet-1"]);
    expect(listCharacters().map((c) => c.id)).toEqual(["char-1"]);

    await sheetStore.deleteCharacter("char-1");
    await sheetStore.saveCharacter({ id: "char-1", gameId: "tekken8", name: "ジン", nameEn: "Jin" });
    expect(S.readTombstones(K.charactersDeleted)).toEqual([]);
    S.clearAccountData();
    expect(S.storeReadText(K.charactersDeleted)).toBeNull();
  });
});

describe("two replicas editing one sheet", () => {
  interface Replica {
    storage: MemoryStorage;
    tag: string;
    ids: number;
  }
  let clock = 0;
  const use = (r: Replica) =>
    S.configureStore({
      storage: r.storage,
      events: null,
      now: () => T0 + clock,
      randomUUID: () => `${r.tag}-${++r.ids}`,
    });

  function run(seed: number, steps: number) {
    const rand = rng(seed);
    const pick = <T,>(list: readonly T[]): T | undefined => (list.length ? list[Math.floor(rand() * list.length)] : undefined);
    const reps: Replica[] = [
      { storage: new MemoryStorage(), tag: "a", ids: 0 },
      { storage: new MemoryStorage(), tag: "b", ids: 0 },
    ];
    clock = 0;
    use(reps[0]);
    saveSheetSync(smallSheet());
    const start = exportSnapshot();
    use(reps[1]);
    mergeSnapshot(start);

    const created = { cards: new Set(["A", "B"]), lines: new Set(["a1", "a2", "a3", "b1"]) };
    // Every card a line has lived in on any replica: a line in a card deleted elsewhere goes with it.
    const homes = new Map<string, Set<string>>([["a1", new Set(["A"])], ["a2", new Set(["A"])], ["a3", new Set(["A"])], ["b1", new Set(["B"])]]);
    const home = (line: string, cardId: string) => (homes.get(line) ?? homes.set(line, new Set()).get(line)!).add(cardId);
    const deleted = { cards: new Set<string>(), lines: new Set<string>() };
    const exchange = (from: Replica, to: Replica) => {
      use(from);
      const doc = exportSnapshot();
      use(to);
      mergeSnapshot(doc);
    };

    for (let i = 0; i < steps; i++) {
      clock += 1 + Math.floor(rand() * 50);
      const r = pick(reps)!;
      use(r);
      const sheet = listSheets()[0];
      const cards = sheet.cards ?? [];
      const c = pick(cards);
      const lines = c ? Op.linesOf(c) : [];
      const l = pick(lines);
      const roll = rand();
      if (roll < 0.2 && c) {
        const id = commit(Op.addLine(sheet, c.id));
        if (id) created.lines.add(id);
        if (id) home(id, c.id);
      } else if (roll < 0.35 && c) {
        const out = commit(Op.addMoveLine(sheet, c.id, { text: "M", moveRef: "Jin-" + Math.floor(rand() * 6) }));
        if (out && out !== "dup") created.lines.add(out.lineId);
        if (out && out !== "dup") home(out.lineId, c.id);
      } else if (roll < 0.55 && c && l) {
        commit(Op.updateLineText(sheet, c.id, l.id, "t" + i));
      } else if (roll < 0.65 && c && l && !l.pinned) {
        commit(Op.deleteLine(sheet, c.id, l.id));
        deleted.lines.add(l.id);
      } else if (roll < 0.75 && c && l) {
        const to = pick(cards.filter((x) => x.id !== c.id));
        if (to && commit(Op.moveLineToCard(sheet, c.id, l.id, to.id)) === "ok") home(l.id, to.id);
      } else if (roll < 0.82) {
        created.cards.add(commit(Op.addCard(sheet, "c" + i, "plan")));
      } else if (roll < 0.86 && c && cards.length > 2) {
        commit(Op.deleteCard(sheet, c.id));
        deleted.cards.add(c.id);
        for (const x of c.lines ?? []) deleted.lines.add(x.id);
      } else if (roll < 0.93 && c && l) {
        commit(Op.togglePin(sheet, c.id, l.id));
      } else {
        const [x, y] = rand() < 0.5 ? reps : [reps[1], reps[0]];
        exchange(x, y);
      }
    }
    exchange(reps[0], reps[1]);
    exchange(reps[1], reps[0]);
    const views = reps.map((r) => {
      use(r);
      return S.canonicalJson(listSheets()[0].cards);
    });
    use(reps[0]);
    const final = listSheets()[0];
    for (const [lineId, cs] of homes) if ([...cs].some((x) => deleted.cards.has(x))) deleted.lines.add(lineId);
    return { views, final, created, deleted };
  }

  for (const seed of [1, 7, 42, 2026, 9001]) {
    it(`converges and loses no line or card that was not deleted (seed ${seed})`, () => {
      const { views, final, created, deleted } = run(seed, 400);
      expect(views[0]).toBe(views[1]);
      const cardIds = new Set(final.cards!.map((c) => c.id));
      const lineIds = final.cards!.flatMap((c) => c.lines!.map((l) => l.id));
      expect(new Set(lineIds).size).toBe(lineIds.length);
      const lost = {
        cards: [...created.cards].filter((id) => !deleted.cards.has(id) && !cardIds.has(id)),
        lines: [...created.lines].filter((id) => !deleted.lines.has(id) && !lineIds.includes(id)),
      };
      expect(lost).toEqual({ cards: [], lines: [] });
      for (const c of final.cards!) expect(c.lines!.map((l) => l.cardId)).toEqual(c.lines!.map(() => c.id));
    });
  }
});
