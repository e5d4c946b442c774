// Drills and check-offs of two devices joined through the backup file: the other device's export is
// imported here. Every case keeps an untouched record beside the one it is about.
import { describe, expect, it } from "vitest";
import { backupText, importBackupText } from "../../../lib/settings/backupFile";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import * as P from "../../../lib/practice/drills";
import { freshStore, stamp, T0 } from "../store/helpers";

const at = (ms: number) => stamp(T0 - 3_600_000 + ms);
const UNTOUCHED = { id: "prac-keep", name: "untouched", createdAt: at(0), updatedAt: at(0), order: 0 };
const KEPT_CHECK = { itemId: "prac-keep", date: "2026-02-27", updatedAt: at(0) };

/** The other device's export, made from its own store. */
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

const drillNamed = (id: string) => P.drills().find((d) => d.id === id)?.name ?? null;

describe("merging drills from a backup", () => {
  it.each([
    ["incoming edited 1 ms later wins", at(10), at(11), null, "incoming"],
    ["equal stamps: incoming wins", at(10), at(10), null, "incoming"],
    ["incoming 1 ms older: local stays", at(11), at(10), null, "local"],
    ["a tombstone 1 ms older than the local edit still removes the drill", at(11), null, at(10), null],
    ["a tombstone 1 ms newer removes it", at(10), null, at(11), null],
    ["a tombstone on the same stamp removes it", at(10), null, at(10), null],
  ] as const)("%s", (_label, localAt, incomingAt, tombAt, want) => {
    const text = otherDevice(() => {
      S.writeJson(K.practice, incomingAt ? [{ id: "prac-x", name: "incoming", createdAt: at(0), updatedAt: incomingAt }] : []);
      S.writeJson(K.practiceDeleted, tombAt ? [{ id: "prac-x", at: tombAt }] : []);
    });
    importHere(text, () => S.writeJson(K.practice, [UNTOUCHED, { id: "prac-x", name: "local", createdAt: at(0), updatedAt: localAt }]));
    expect(drillNamed("prac-x")).toBe(want);
    expect(drillNamed("prac-keep")).toBe("untouched");
    if (tombAt) expect(S.readTombstones(K.practiceDeleted)).toEqual([{ id: "prac-x", at: tombAt }]);
  });

  it("takes the later of two tombstones of one drill", () => {
    const text = otherDevice(() => S.writeJson(K.practiceDeleted, [{ id: "prac-x", at: at(20) }]));
    importHere(text, () => {
      S.writeJson(K.practice, [UNTOUCHED]);
      S.writeJson(K.practiceDeleted, [{ id: "prac-x", at: at(10) }]);
    });
    expect(S.readTombstones(K.practiceDeleted)).toEqual([{ id: "prac-x", at: at(20) }]);
    expect(drillNamed("prac-keep")).toBe("untouched");
  });
});

describe("merging check-offs from a backup", () => {
  const check = (memo: string, updatedAt: string) => ({ itemId: "prac-x", date: "2026-03-01", memo, updatedAt });
  it.each([
    ["incoming 1 ms later wins", check("local", at(10)), check("incoming", at(11)), null, "incoming"],
    ["equal stamps: incoming wins", check("local", at(10)), check("incoming", at(10)), null, "incoming"],
    ["incoming 1 ms older: local stays", check("local", at(11)), check("incoming", at(10)), null, "local"],
    ["a tombstone 1 ms older than a re-check keeps the check", check("local", at(11)), null, at(10), "local"],
    ["a tombstone on the check's own stamp keeps it", check("local", at(10)), null, at(10), "local"],
    ["a tombstone 1 ms newer removes the check", check("local", at(10)), null, at(11), null],
    ["a local tombstone 1 ms newer removes an incoming check", null, check("incoming", at(10)), "local:" + at(11), null],
    ["a local tombstone 1 ms older gives way to an incoming re-check", null, check("incoming", at(11)), "local:" + at(10), "incoming"],
  ] as const)("%s", (_label, local, incoming, tomb, want) => {
    const localTomb = typeof tomb === "string" && tomb.startsWith("local:") ? tomb.slice(6) : null;
    const incomingTomb = tomb && !localTomb ? tomb : null;
    const text = otherDevice(() => {
      S.writeJson(K.practiceChecks, incoming ? [incoming] : []);
      S.writeJson(K.practiceChecksDeleted, incomingTomb ? [{ itemId: "prac-x", date: "2026-03-01", at: incomingTomb }] : []);
    });
    importHere(text, () => {
      S.writeJson(K.practice, [UNTOUCHED]);
      S.writeJson(K.practiceChecks, [KEPT_CHECK, ...(local ? [local] : [])]);
      S.writeJson(K.practiceChecksDeleted, localTomb ? [{ itemId: "prac-x", date: "2026-03-01", at: localTomb }] : []);
    });
    const got = P.checks().find((c) => c.itemId === "prac-x");
    expect(got?.memo ?? null).toBe(want);
    expect(P.checks().find((c) => c.itemId === "prac-keep")).toEqual(KEPT_CHECK);
  });
});
