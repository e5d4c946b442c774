// The repairs as the running frame starts them: they see the frame-data store's roster and moves.
import { join } from "node:path";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { startFrameRepairs } from "../../../app/frame/frameRepairs";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { resetRepairRunForTests } from "../../../lib/store/repair";
import { listCharacters, listSheets } from "../../../lib/store/sheets";
import { folderFetch } from "../framedata/folderFetch";
import { freshStore } from "../store/helpers";

const FIXTURE = join(import.meta.dirname, "..", "framedata", "fixtures", "synthetic");

beforeEach(() => {
  resetRepairRunForTests();
  freshStore();
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
});

describe("the frame's repairs", () => {
  it("re-home an orphan sheet by the roster and give an old sheet its default cards from the move list", async () => {
    S.writeJson(K.characters, [{ id: "c-jin", gameId: "tekken8", name: "ジン", nameEn: "Jin" }]);
    S.writeJson(K.sheets, [
      { id: "orphan", gameId: "tekken8", characterId: "gone", cards: [{ id: "k", lines: [{ id: "a", moveRef: "Devil Jin-1" }, { id: "b", moveRef: "Devil Jin-DF" }] }] },
      { id: "old", gameId: "tekken8", characterId: "c-jin", cards: [] },
    ]);
    const info = vi.spyOn(console, "info").mockImplementation(() => {});
    await startFrameRepairs();
    info.mockRestore();
    const home = listCharacters().find((c) => c.nameEn === "Devil Jin");
    expect(home).toMatchObject({ gameId: "tekken8" });
    const sheets = new Map(listSheets().map((s) => [s.id, s]));
    expect(sheets.get("orphan")?.characterId).toBe(home?.id);
    // The default cards carry lines only when the character's moves were loaded.
    const lines = (sheets.get("old")?.cards ?? []).flatMap((c) => c.lines ?? []).map((l) => l.moveRef);
    expect(lines).toContain("Jin-db+3");
  });

  it("move memo lines left on a merged opponent record to its target and reduce the record to its forwarding form", async () => {
    S.writeJson(K.opponents, {
      "name:kaz": { names: [{ name: "kaz", seen: "2026-01-01T00:00:00.000Z", source: "ocr" }], mergedInto: "ABCDEFGHIJKL", updatedAt: "2026-01-01T00:00:00.000Z", lines: [{ id: "l1", text: "loves to backdash" }] },
      ABCDEFGHIJKL: { names: [], updatedAt: "2026-01-01T00:00:00.000Z", lines: [{ id: "l0", text: "mashes jab" }] },
    });
    await startFrameRepairs();
    const opps = S.readObject(K.opponents) as Record<string, Record<string, unknown>>;
    expect((opps.ABCDEFGHIJKL.lines as Array<{ text: string }>).map((l) => l.text)).toEqual(["mashes jab", "loves to backdash"]);
    expect(opps.ABCDEFGHIJKL.memoAt).toBe(new Date(Date.parse("2026-03-01T12:00:00.000Z")).toISOString());
    expect(Object.keys(opps["name:kaz"]).sort()).toEqual(["mergedInto", "names", "updatedAt"]);
  });
});
