// Random replicas edit, delete and exchange documents; afterwards they must agree and have lost nothing.
import { describe, expect, it } from "vitest";
import * as S from "../../../lib/store/localStore";
import * as R from "../../../lib/store/records";
import * as L from "./recordLists";
import { K } from "../../../lib/store/keys";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { exportSnapshot, mergeSnapshot } from "../../../lib/store/snapshot";
import { addLineTombstones, listSheets, saveSheetSync, type Sheet } from "../../../lib/store/sheets";
import { T0 } from "./helpers";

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

interface Replica {
  storage: MemoryStorage;
  index: number;
}

type Event = { t: number; kind: "set" | "del"; value?: string };

class Model {
  // per entity: every event any replica made, with its time
  events = new Map<string, Event[]>();
  deletedEver = new Set<string>();
  add(entity: string, ev: Event) {
    const l = this.events.get(entity) ?? [];
    l.push(ev);
    this.events.set(entity, l);
    if (ev.kind === "del") this.deletedEver.add(entity);
  }
  last(entity: string): Event {
    return this.events.get(entity)!.reduce((a, b) => (b.t > a.t ? b : a));
  }
}

let clock = 0;
function use(r: Replica) {
  S.configureStore({
    storage: r.storage,
    events: null,
    now: () => T0 + clock * 10 + r.index, // distinct stamps per replica
    randomUUID: null,
  });
}

function pickOf<T>(rand: () => number, list: T[]): T | undefined {
  return list.length ? list[Math.floor(rand() * list.length)] : undefined;
}

const DATED: Array<[string, string, (r: L.ListRecord) => void, (id: string) => void]> = [
  ["mlog", K.matchLogs, (r) => S.saveMatchLog(r), (id) => S.deleteMatchLog(id)],
  ["prac", K.practice, L.saveDrill, L.deleteDrill],
  ["combo", K.combos, L.saveCombo, L.deleteCombo],
  ["clip", K.clips, L.saveClip, L.deleteClip],
  ["focus", K.focus, L.saveFocusItem, L.deleteFocusItem],
];

function step(rand: () => number, r: Replica, m: Model, serial: { n: number }) {
  clock++;
  use(r);
  const t = T0 + clock * 10 + r.index;
  const op = Math.floor(rand() * 6);
  if (op <= 1) {
    const [kind, key, save, del] = DATED[Math.floor(rand() * DATED.length)];
    const have = S.readList<L.ListRecord>(key);
    const target = pickOf(rand, have);
    const roll = rand();
    if (!target || roll < 0.4) {
      const id = `${kind}-${r.index}-${serial.n++}`;
      save({ id, charId: "c", createdAt: new Date(t).toISOString(), v: "0" });
      m.add(`${kind}:${id}`, { t, kind: "set", value: "0" });
    } else if (roll < 0.8) {
      const v = String(serial.n++);
      save({ ...target, v });
      m.add(`${kind}:${target.id}`, { t, kind: "set", value: v });
    } else {
      del(target.id);
      m.add(`${kind}:${target.id}`, { t, kind: "del" });
    }
  } else if (op === 2) {
    const key = pickOf(rand, ["m1", "m2", "m3"])!;
    const notes = (R.moveNotesObject()[key] ?? []).slice();
    const roll = rand();
    if (!notes.length || roll < 0.4) {
      const id = `note-${r.index}-${serial.n++}`;
      notes.push({ id, text: "t" + id });
      m.add(`note:${id}`, { t, kind: "set", value: "t" + id });
    } else if (roll < 0.8) {
      const i = Math.floor(rand() * notes.length);
      const text = "e" + serial.n++;
      notes[i] = { ...notes[i], text };
      m.add(`note:${notes[i].id}`, { t, kind: "set", value: text });
    } else {
      const [gone] = notes.splice(Math.floor(rand() * notes.length), 1);
      m.add(`note:${gone.id}`, { t, kind: "del" });
    }
    R.saveMoveNotes(key, notes);
  } else if (op === 3) {
    const sheet = listSheets()[0];
    const card = sheet.cards![Math.floor(rand() * sheet.cards!.length)];
    const lines = (card.lines ?? []).slice();
    const roll = rand();
    let dead: string | null = null;
    if (!lines.length || roll < 0.4) {
      const id = `line-${r.index}-${serial.n++}`;
      lines.push({ id, cardId: card.id, order: lines.length, text: "t" + id });
      m.add(`line:${id}`, { t, kind: "set", value: "t" + id });
    } else if (roll < 0.8) {
      const i = Math.floor(rand() * lines.length);
      const text = "e" + serial.n++;
      lines[i] = { ...lines[i], text };
      m.add(`line:${lines[i].id}`, { t, kind: "set", value: text });
    } else {
      const [gone] = lines.splice(Math.floor(rand() * lines.length), 1);
      dead = gone.id;
      m.add(`line:${gone.id}`, { t, kind: "del" });
    }
    saveSheetSync({ ...sheet, cards: sheet.cards!.map((c) => (c.id === card.id ? { ...c, lines } : c)) });
    if (dead) addLineTombstones([dead]);
  } else if (op === 4) {
    const item = pickOf(rand, ["d1", "d2", "d3"])!;
    if (rand() < 0.6) {
      const memo = "m" + serial.n++;
      L.setCheck("prac-x", item, memo);
      m.add(`check:${item}`, { t, kind: "set", value: memo });
    } else {
      L.clearCheck("prac-x", item);
      m.add(`check:${item}`, { t, kind: "del" });
    }
  } else {
    const key = pickOf(rand, ["s1", "s2"])!;
    if (rand() < 0.6) {
      const l = "v" + serial.n++;
      R.saveMoveStep(key, { l });
      m.add(`step:${key}`, { t, kind: "set", value: l });
    } else if (R.moveStepFor(key)) {
      R.saveMoveStep(key, {});
      m.add(`step:${key}`, { t, kind: "del" });
    }
  }
}

function exchange(from: Replica, to: Replica) {
  clock++;
  use(from);
  const doc = JSON.parse(JSON.stringify(exportSnapshot()));
  use(to);
  mergeSnapshot(doc);
  return doc;
}

const byKey = (x: Record<string, unknown>) => String(x.id ?? "") + "|" + String(x.itemId ?? "") + "|" + String(x.date ?? "") + "|" + String(x.at ?? "");

/** The document with unordered record lists sorted, so two replicas can be compared. */
function signature(r: Replica): string {
  use(r);
  const doc = exportSnapshot() as unknown as Record<string, unknown>;
  delete doc.exportedAt;
  for (const [k, v] of Object.entries(doc)) {
    if (Array.isArray(v) && k !== "sheets") doc[k] = (v as Record<string, unknown>[]).slice().sort((a, b) => (byKey(a) < byKey(b) ? -1 : 1));
  }
  return S.canonicalJson(doc);
}

function present(r: Replica): Map<string, string> {
  use(r);
  const out = new Map<string, string>();
  for (const [kind, key] of DATED) for (const x of S.readList<L.ListRecord>(key)) out.set(`${kind}:${x.id}`, String(x.v));
  for (const list of Object.values(R.moveNotesObject())) for (const n of list) out.set(`note:${n.id}`, String(n.text));
  for (const c of listSheets()[0].cards ?? []) for (const l of c.lines ?? []) out.set(`line:${l.id}`, String(l.text));
  for (const c of L.listChecks()) out.set(`check:${c.date}`, String(c.memo));
  for (const [k, v] of Object.entries(R.moveSteps())) out.set(`step:${k}`, String(v.l));
  return out;
}

function seedBase(replicas: Replica[]) {
  const sheet: Sheet = {
    id: "sheet-base",
    gameId: "g",
    characterId: "c",
    cards: [
      { id: "card-a", sheetId: "sheet-base", label: "A", order: 0, lines: [] },
      { id: "card-b", sheetId: "sheet-base", label: "B", order: 1, lines: [] },
    ],
    notes: [],
  };
  use(replicas[0]);
  saveSheetSync(sheet);
  const doc = exportSnapshot();
  for (const r of replicas.slice(1)) {
    use(r);
    mergeSnapshot(doc);
  }
}

describe("random replicas", () => {
  it("converge after a full exchange, keep every record never deleted and drop every deleted one", () => {
    for (let seed = 1; seed <= 40; seed++) {
      const rand = rng(seed);
      clock = 0;
      const n = 2 + Math.floor(rand() * 2);
      const replicas: Replica[] = Array.from({ length: n }, (_, index) => ({ storage: new MemoryStorage(), index }));
      seedBase(replicas);
      const model = new Model();
      const serial = { n: 0 };
      for (let i = 0; i < 60; i++) {
        if (rand() < 0.2) {
          const a = Math.floor(rand() * n);
          const b = (a + 1 + Math.floor(rand() * (n - 1))) % n;
          // merging the same document twice is the same as once
          const doc = exchange(replicas[a], replicas[b]);
          const once = JSON.stringify(replicas[b].storage.dump());
          mergeSnapshot(doc);
          expect(JSON.stringify(replicas[b].storage.dump()), `seed ${seed}: idempotent`).toBe(once);
        } else {
          step(rand, replicas[Math.floor(rand() * n)], model, serial);
        }
      }
      for (let i = 0; i + 1 < n; i++) exchange(replicas[i], replicas[i + 1]);
      for (let i = 0; i + 1 < n; i++) exchange(replicas[n - 1], replicas[i]);

      const sigs = replicas.map(signature);
      for (const s of sigs) expect(s, `seed ${seed}: converged`).toBe(sigs[0]);

      const have = present(replicas[0]);
      for (const [entity] of model.events) {
        const kind = entity.split(":")[0];
        const last = model.last(entity);
        // match records, drills, combos, clips, focus items and move notes: a deletion anywhere wins
        const deleteWins = kind !== "line" && kind !== "check" && kind !== "step";
        const gone = deleteWins ? model.deletedEver.has(entity) : last.kind === "del";
        if (gone) expect(have.has(entity), `seed ${seed}: ${entity} deleted`).toBe(false);
        else expect(have.get(entity), `seed ${seed}: ${entity} kept`).toBe(last.value);
      }
      // merging one's own export changes nothing
      use(replicas[0]);
      const before = JSON.stringify(replicas[0].storage.dump());
      mergeSnapshot(JSON.parse(JSON.stringify(exportSnapshot())));
      expect(JSON.stringify(replicas[0].storage.dump()), `seed ${seed}: own export`).toBe(before);
    }
  });
});
