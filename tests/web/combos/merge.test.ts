// Combos of two devices joined through the backup file: the other device's export is imported here.
// Every case keeps an untouched combo beside the one it is about.
import { describe, expect, it } from "vitest";
import { backupText, importBackupText } from "../../../lib/settings/backupFile";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import * as C from "../../../lib/combos/combos";
import { freshStore, stamp, T0 } from "../store/helpers";

const at = (ms: number) => stamp(T0 - 3_600_000 + ms);
const combo = (id: string, recipe: string, updatedAt: string) => ({ id, gameId: "tekken8", charId: "char-jin", recipe, order: 0, createdAt: at(0), updatedAt });
const UNTOUCHED = { ...combo("combo-keep", "untouched", at(0)), order: 1 };

function otherDevice(fill: () => void): string {
  freshStore();
  fill();
  return backupText();
}

function importHere(text: string, fill: () => void): void {
  freshStore();
  fill();
  const out = importBackupText(text, "en");
  expect(out.ok, out.status).toBe(true);
}

const recipeOf = (id: string) => C.combos().find((c) => c.id === id)?.recipe ?? null;

describe("merging combos from a backup", () => {
  it.each([
    ["incoming edited 1 ms later wins", at(10), at(11), null, "incoming"],
    ["equal stamps: incoming wins", at(10), at(10), null, "incoming"],
    ["incoming 1 ms older: local stays", at(11), at(10), null, "local"],
    ["a tombstone 1 ms older than the local edit still removes the combo", at(11), null, at(10), null],
    ["a tombstone 1 ms newer removes it", at(10), null, at(11), null],
    ["a tombstone on the same stamp removes it", at(10), null, at(10), null],
  ] as const)("%s", (_label, localAt, incomingAt, tombAt, want) => {
    const text = otherDevice(() => {
      S.writeJson(K.combos, incomingAt ? [combo("combo-x", "incoming", incomingAt)] : []);
      S.writeJson(K.combosDeleted, tombAt ? [{ id: "combo-x", at: tombAt }] : []);
    });
    importHere(text, () => S.writeJson(K.combos, [UNTOUCHED, combo("combo-x", "local", localAt)]));
    expect(recipeOf("combo-x")).toBe(want);
    expect(C.combos().find((c) => c.id === "combo-keep")).toEqual(UNTOUCHED);
    if (tombAt) expect(S.readTombstones(K.combosDeleted)).toEqual([{ id: "combo-x", at: tombAt }]);
  });

  it("brings a combo only the other device has, and keeps one only this device has", () => {
    const text = otherDevice(() => S.writeJson(K.combos, [combo("combo-there", "there", at(5))]));
    importHere(text, () => S.writeJson(K.combos, [UNTOUCHED, combo("combo-here", "here", at(5))]));
    expect(C.combos().map((c) => c.id).sort()).toEqual(["combo-here", "combo-keep", "combo-there"]);
  });
});

describe("the combo store", () => {
  it("gives a new combo the next order among its character's combos, stamps it, and marks a deletion", () => {
    const s = freshStore();
    C.saveCombo({ id: "combo-a", gameId: "tekken8", charId: "char-jin", recipe: "a", createdAt: stamp(T0) });
    C.saveCombo({ id: "combo-k", gameId: "tekken8", charId: "char-king", recipe: "k", createdAt: stamp(T0) });
    s.advance(5);
    C.saveCombo({ id: "combo-b", gameId: "tekken8", charId: "char-jin", recipe: "b", createdAt: stamp(T0) });
    expect(C.combos().map((c) => [c.id, c.order])).toEqual([["combo-a", 0], ["combo-k", 0], ["combo-b", 1]]);
    expect(C.combos().find((c) => c.id === "combo-b")?.updatedAt).toBe(stamp(T0 + 5));
    C.deleteCombo("combo-a");
    expect(C.combos().map((c) => c.id)).toEqual(["combo-k", "combo-b"]);
    expect(S.readTombstones(K.combosDeleted)).toEqual([{ id: "combo-a", at: stamp(T0 + 5) }]);
  });
});
