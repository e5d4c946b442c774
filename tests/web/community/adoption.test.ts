// The steps every adoptable kind shares (clips, combos and drills declare their kind on top of them):
// one copy per community item however the requests overlap, the result of each way it can go, and
// which records count as the copy.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { adoptionOf, type AdoptionKind } from "../../../lib/community/adoption";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";

interface Rec {
  id: string;
  srcId?: string;
  forked?: boolean;
}

let records: Rec[];
let marks: string[];
let unmarks: string[];
let serviceUp: boolean;
let n: number;

const client = {
  rpc: async (name: string, params: { p_note_id: string }) => {
    if (name === "community_mark_adopted") marks.push(params.p_note_id);
    return serviceUp ? { data: true, error: null } : { data: null, error: { message: "down" } };
  },
  from: () => ({
    delete: () => ({
      eq: () => ({
        eq: async (_col: string, id: string) => {
          unmarks.push(id);
          return { error: serviceUp ? null : { message: "down" } };
        },
      }),
    }),
  }),
};

function kind(over: Partial<AdoptionKind<Rec, { id: string }>> = {}): AdoptionKind<Rec, { id: string }> {
  return {
    community: "combo",
    records: () => records,
    isCopy: (r) => !!r.srcId && !r.forked,
    copyFrom: async (item) => {
      await Promise.resolve();
      return { id: `copy-${++n}`, srcId: item.id };
    },
    save: (r) => void (records = [...records, r]),
    remove: (id) => void (records = records.filter((r) => r.id !== id)),
    ...over,
  };
}

beforeEach(() => {
  records = [];
  marks = [];
  unmarks = [];
  serviceUp = true;
  n = 0;
  configureCommunity({ client: async () => client as never, configured: () => true, userId: async () => "user-1" });
});
afterEach(() => resetCommunityEnvForTests());

describe("adopting a community item", () => {
  it.each([
    { name: "makes the copy and registers it", held: [] as Rec[], up: true, copy: true, want: { outcome: "adopted", error: null }, copies: 1, marked: ["c-1"] },
    { name: "keeps the copy when the community does not take the mark", held: [], up: false, copy: true, want: { outcome: "counted-failed", error: "mark" }, copies: 1, marked: ["c-1"] },
    { name: "does nothing for an item already held", held: [{ id: "mine", srcId: "c-1" }], up: true, copy: true, want: { outcome: "already", error: null }, copies: 1, marked: [] },
    { name: "makes a new copy when the held one was forked", held: [{ id: "mine", srcId: "c-1", forked: true }], up: true, copy: true, want: { outcome: "adopted", error: null }, copies: 2, marked: ["c-1"] },
    { name: "answers failed, registering nothing, when no copy can be made", held: [], up: true, copy: false, want: { outcome: "failed", error: null }, copies: 0, marked: [] },
  ])("$name", async ({ held, up, copy, want, copies, marked }) => {
    records = [...held];
    serviceUp = up;
    const a = adoptionOf(copy ? kind() : kind({ copyFrom: async () => undefined }));
    expect(await a.adopt({ id: "c-1" })).toEqual(want);
    expect(records).toHaveLength(copies);
    expect(marks).toEqual(marked);
  });

  it("makes one copy when two adoptions of the same item overlap", async () => {
    const a = adoptionOf(kind());
    const [first, second] = await Promise.all([a.adopt({ id: "c-1" }), a.adopt({ id: "c-1" })]);
    expect([first.outcome, second.outcome].sort()).toEqual(["adopted", "already"]);
    expect(records.filter((r) => r.srcId === "c-1")).toHaveLength(1);
  });
});

describe("giving an adoption back", () => {
  it("deletes every copy, keeps a forked one, and withdraws the registration", async () => {
    records = [{ id: "a", srcId: "c-1" }, { id: "b", srcId: "c-1" }, { id: "f", srcId: "c-1", forked: true }, { id: "own" }];
    const a = adoptionOf(kind());
    expect(a.adoptedIds()).toEqual(new Set(["c-1"]));
    expect(await a.unadopt("c-1")).toEqual({ outcome: "removed", error: null });
    expect(records.map((r) => r.id)).toEqual(["f", "own"]);
    expect(unmarks).toEqual(["c-1"]);
    expect(a.adoptedIds()).toEqual(new Set());
  });

  it("reports the withdrawal the community did not take", async () => {
    records = [{ id: "a", srcId: "c-1" }];
    serviceUp = false;
    expect(await adoptionOf(kind()).unadopt("c-1")).toEqual({ outcome: "counted-failed", error: "mark" });
    expect(records).toEqual([]);
  });

  it.each([
    { name: "an adopted copy withdraws its registration", rec: { id: "a", srcId: "c-1" }, unmarked: ["c-1"] },
    { name: "a forked copy is the user's own", rec: { id: "f", srcId: "c-1", forked: true }, unmarked: [] },
    { name: "the user's own record", rec: { id: "own" }, unmarked: [] },
  ])("deleting a record: $name", async ({ rec, unmarked }) => {
    records = [rec];
    await adoptionOf(kind()).deleteWithAdoption(rec);
    expect(records).toEqual([]);
    expect(unmarks).toEqual(unmarked);
  });
});
