// Adopting a note again after un-adopting it must survive a merge with a document that still
// carries the un-adopt's tombstone.
import { describe, expect, it } from "vitest";
import * as R from "../../../lib/store/records";
import { exportSnapshot, mergeSnapshot } from "../../../lib/store/snapshot";
import { freshStore } from "../store/helpers";

const cases = [
  { name: "move note", adopt: R.adoptNote, unadopt: R.unadoptNote, list: R.adoptedNotesFor },
  { name: "matchup note", adopt: R.adoptMatchupNote, unadopt: R.unadoptMatchupNote, list: R.adoptedMatchupNotesFor },
];

describe("re-adoption after an un-adopt", () => {
  for (const c of cases) {
    it(`keeps a re-adopted ${c.name} when merging an older document with its tombstone`, () => {
      const store = freshStore();
      c.adopt("k", { id: "n-1", text: "共有" });
      store.advance(1000);
      c.unadopt("k", "n-1");
      const older = exportSnapshot();
      store.advance(1000);
      c.adopt("k", { id: "n-1", text: "共有" });
      for (const dir of ["incoming", "local"] as const) {
        mergeSnapshot(older, dir);
        expect(c.list("k").map((n) => n.id), dir).toEqual(["n-1"]);
      }
    });

    it(`keeps a ${c.name} un-adopted after a document that still holds the older adoption`, () => {
      const store = freshStore();
      c.adopt("k", { id: "n-1", text: "共有" });
      const withNote = exportSnapshot();
      store.advance(1000);
      c.unadopt("k", "n-1");
      mergeSnapshot(withNote, "incoming");
      expect(c.list("k")).toEqual([]);
    });
  }
});
