// The top-up of an older sheet with the real frame-data store, on a page that has loaded nothing yet:
// the default move cards are built only from moves whose names are known, so the top-up must wait
// for the name layers before it builds them (it marks the sheet seeded either way).
import { join } from "node:path";
import { beforeEach, describe, expect, it } from "vitest";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { topUpStoredSheet } from "../../../lib/sheets/seeding";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { listSheets } from "../../../lib/store/sheets";
import { folderFetch } from "../framedata/folderFetch";
import { freshStore } from "../store/helpers";

const FIXTURE = join(import.meta.dirname, "..", "framedata", "fixtures", "synthetic");

beforeEach(() => {
  freshStore();
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
});

describe("topping up a stored sheet before any frame data was loaded", () => {
  it("gives the sheet its default move cards, named from the name layers", async () => {
    S.writeJson(K.characters, [{ id: "c-jin", gameId: "tekken8", name: "ジン", nameEn: "Jin" }]);
    S.writeJson(K.sheets, [{ id: "old", gameId: "tekken8", characterId: "c-jin", cards: [], planSeeded: 11 }]);
    const out = await topUpStoredSheet("old", undefined, "tekken8");
    expect(out?.movesSeeded).toBe(1);
    const stored = listSheets().find((s) => s.id === "old");
    const refs = (stored?.cards ?? []).filter((c) => c.tab === "moves").flatMap((c) => c.lines ?? []).map((l) => l.moveRef);
    expect(refs).toContain("Jin-db+3");
  });
});
