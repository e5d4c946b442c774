// A deleted older card summary is withdrawn from the community by the next upload, and its mark goes.
import { join } from "node:path";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { uploadNow } from "../../../lib/community/contribution";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";
import { resetUploaderForTests } from "../../../lib/community/uploader";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { loadRoster } from "../../../lib/framedata/framedata";
import { K } from "../../../lib/store/keys";
import { readTombstones, writeJson } from "../../../lib/store/localStore";
import { addCardSummaryTombstone } from "../../../lib/store/sheets";
import { folderFetch } from "../framedata/folderFetch";
import { freshStore } from "../store/helpers";

const FIXTURE = join(import.meta.dirname, "..", "framedata", "fixtures", "synthetic");

// Every query of the fake service answers an empty success; the sharing switches read as on.
// Deletions are recorded with their filters.
let deletes: Array<Array<[string, unknown]>> = [];
function builder(table: string, ops: Array<[string, unknown[]]>): unknown {
  return new Proxy(() => {}, {
    get(_t, prop: string) {
      if (prop === "then") {
        const del = ops[0]?.[0] === "delete";
        if (del) deletes.push(ops.filter(([op]) => op === "eq").map(([, a]) => [String(a[0]), a[1]]));
        const single = ops.some(([op]) => op === "maybeSingle");
        const data = table === "community_prefs" && single ? { display_name: "A", share_qc: true, share_cards: true, share_notes: true } : [];
        return (ok: (v: unknown) => unknown) => Promise.resolve({ data, error: null, count: 0 }).then(ok);
      }
      return (...args: unknown[]) => builder(table, [...ops, [prop, args]]);
    },
  });
}
const client = { from: (t: string) => builder(t, []), rpc: async () => ({ data: null, error: null }) };

beforeEach(async () => {
  freshStore();
  deletes = [];
  resetUploaderForTests();
  vi.spyOn(console, "warn").mockImplementation(() => {});
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
  await loadRoster();
  configureCommunity({ configured: () => true, consent: () => true, userId: async () => "u1", client: async () => client as never, lang: () => "ja" });
});
afterEach(() => {
  resetCommunityEnvForTests();
  vi.restoreAllMocks();
});

describe("withdrawing deleted card summaries", () => {
  it("deletes the shared summary of a deleted card by its character and label, then drops the mark", async () => {
    writeJson(K.characters, [{ id: "c-jin", gameId: "tekken8", name: "ジン", nameEn: "Jin" }]);
    writeJson(K.sheets, [{ id: "s1", gameId: "tekken8", characterId: "c-jin", cards: [] }]);
    addCardSummaryTombstone("s1", " 確反 ");
    await uploadNow();
    expect(deletes).toContainEqual([["user_id", "u1"], ["char_id", "jin"], ["card_label", "確反"]]);
    expect(readTombstones(K.cardSummariesDeleted)).toEqual([]);
  });
});
