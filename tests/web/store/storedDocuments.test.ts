// Documents written by an earlier build (tests/web/store/fixtures/, recorded by its writeFixtures.ts):
// a store with every record kind and its tombstones, another device's backup of the same account, and
// what that build made of them. Today's code must read, export, sign, merge and wipe them alike.
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { describe, expect, test } from "vitest";
import { exportSnapshot, type BackupSnapshot } from "../../../lib/store/snapshot";
import { syncSignature } from "../../../lib/cloud/signature";
import { loadStore, outcomes } from "./fixtures/fixtureStores";
import { T0 } from "./helpers";

const read = <T>(name: string): T => JSON.parse(readFileSync(join(__dirname, "fixtures", name), "utf8")) as T;
const store = read<Record<string, string>>("store.json");
const incomingStore = read<Record<string, string>>("incoming-store.json");
const incoming = read<BackupSnapshot>("incoming-backup.json");
const expected = read<ReturnType<typeof outcomes>>("expected.json");

describe("documents written by an earlier build", () => {
  const now = outcomes(store, incoming);

  test("the store exports the same backup text, field order included", () => {
    expect(now.backupText).toBe(expected.backupText);
    loadStore(incomingStore, T0 + 86_400_000);
    expect(JSON.stringify(exportSnapshot(), null, 2) + "\n").toBe(readFileSync(join(__dirname, "fixtures", "incoming-backup.json"), "utf8"));
  });

  test("the backup and the cloud document sign the same", () => {
    expect(now.signatures).toEqual(expected.signatures);
    expect(now.incomingSignatures).toEqual(expected.incomingSignatures);
    expect(syncSignature(incoming)).toBe(expected.incomingSignatures.sync);
  });

  test.each(["incoming", "local"] as const)("a merge (%s wins ties) plans and writes the same", (dir) => {
    expect(now.plan[dir]).toEqual(expected.plan[dir]);
    expect(now.merged[dir]).toEqual(expected.merged[dir]);
    expect(now.mergedBackupText[dir]).toBe(expected.mergedBackupText[dir]);
    expect(now.mergedSignature[dir]).toBe(expected.mergedSignature[dir]);
  });

  test("clearing the account and wiping everything leave the same keys", () => {
    expect(now.clearedAccount).toEqual(expected.clearedAccount);
    expect(now.wipedAll).toEqual(expected.wipedAll);
  });
});
