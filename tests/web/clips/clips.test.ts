import { beforeEach, describe, expect, it, vi } from "vitest";
import { join } from "node:path";
import { adoptClip, adoptedClipIds, copyOf, unadoptClip } from "../../../lib/clips/adoption";
import { clipTombstones } from "../store/recordLists";
import { clipsForChar, clipTitle, currentClips, clipAuthorLabel, deleteClip, listClips, postHandle, reorderClips, startLabel, upsertClip, type Clip } from "../../../lib/clips/clips";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import { K } from "../../../lib/store/keys";
import * as S from "../../../lib/store/localStore";
import { listCharacters } from "../../../lib/store/sheets";
import { folderFetch } from "../framedata/folderFetch";
import { freshStore, stamp, T0 } from "../store/helpers";

const clip = (id: string, charId: string, order?: number, extra: Partial<Clip> = {}): Clip => ({
  id, gameId: "tekken8", charId, platform: "youtube", sourceKey: `youtube:${id.padEnd(11, "x")}`, url: `https://www.youtube.com/watch?v=${id.padEnd(11, "x")}`,
  createdAt: stamp(T0), ...(order === undefined ? {} : { order }), ...extra,
});

beforeEach(() => {
  freshStore();
});

describe("upsertClip", () => {
  it.each([
    ["after orders 0, 1 and 5", [0, 1, 5], 6],
    ["for a character without clips", [], 0],
    ["after clips without an order (counted as 0)", [undefined, undefined], 1],
  ])("places a new clip %s", (_name, orders, want) => {
    S.writeJson(K.clips, [...orders.map((o, i) => clip(`c${i}`, "char-a", o)), clip("other", "char-b", 40)]);
    upsertClip(clip("new", "char-a"));
    expect(listClips().find((c) => c.id === "new")?.order).toBe(want);
  });

  it("replaces by id with a fresh stamp, and drops writes while the store is write-locked", () => {
    const t = freshStore();
    upsertClip(clip("a", "char-a", 0, { note: "first" }));
    t.advance(1000);
    upsertClip({ ...listClips()[0], note: "second" });
    expect(listClips()).toHaveLength(1);
    expect(listClips()[0]).toMatchObject({ note: "second", updatedAt: stamp(T0 + 1000) });
    S.setWriteGuard(() => true);
    try {
      upsertClip(clip("b", "char-a"));
      deleteClip("a");
    } finally {
      S.setWriteGuard(() => false);
    }
    expect(listClips().map((c) => c.id)).toEqual(["a"]);
    expect(clipTombstones()).toEqual([]);
    S.writeJson(K.clips, "not an array");
    expect(listClips()).toEqual([]);
  });

  it("leaves one tombstone per deleted id", () => {
    upsertClip(clip("a", "char-a", 0));
    deleteClip("a");
    upsertClip(clip("a", "char-a", 0));
    deleteClip("a");
    expect(clipTombstones().map((x) => x.id)).toEqual(["a"]);
    expect(listClips()).toEqual([]);
  });
});

describe("clip functions", () => {
  it("sorts a character's clips by order, ties by creation time, and has none for an empty id", () => {
    const list = [clip("c", "a", 1), clip("b", "a", undefined, { createdAt: stamp(T0 + 5) }), clip("x", "b", 0), clip("a", "a", 0, { createdAt: stamp(T0 + 1) })];
    expect(clipsForChar(list, "a").map((c) => c.id)).toEqual(["a", "b", "c"]);
    expect(clipsForChar(list, "")).toEqual([]);
  });

  it.each([
    [3725, "1:02:05"], [65, "1:05"], [5, "0:05"], [3600, "1:00:00"], [0, null],
  ])("startLabel of t=%ss is %s", (sec, want) => {
    expect(startLabel(`https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=${sec}s`)).toBe(want);
  });

  it.each([
    ["no t", "https://www.youtube.com/watch?v=dQw4w9WgXcQ", null],
    ["t without s", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&t=90", null],
    ["t as the first parameter", "https://example.com/?t=90s", "1:30"],
    ["a parameter that only ends in t", "https://www.youtube.com/watch?v=dQw4w9WgXcQ&at=90s", null],
  ])("startLabel with %s", (_name, url, want) => {
    expect(startLabel(url)).toBe(want);
  });

  it.each([
    ["a canonical post", { platform: "x", url: "https://x.com/tekken_8/status/12345" }, "@tekken_8"],
    ["a post on the former domain", { platform: "x", url: "https://twitter.com/tekken/status/12345" }, null],
    ["a user of 16 characters", { platform: "x", url: "https://x.com/abcdefghijklmnop/status/12345" }, null],
    ["a video", { platform: "youtube", url: "https://x.com/tekken/status/12345" }, null],
  ] as const)("postHandle of %s", (_name, c, want) => {
    expect(postHandle(c)).toBe(want);
  });

  it("labels and titles fall back from the record to the handle to the texts", () => {
    const fb = { post: "Post on X", video: "Video on YouTube" };
    const p = { platform: "x" as const, url: "https://x.com/tekken/status/12345" };
    expect(clipAuthorLabel({ ...p, srcAuthor: "  " })).toBe("@tekken");
    expect(clipAuthorLabel({ ...p, srcAuthor: " Name " })).toBe("Name");
    expect(clipTitle({ ...p, title: " T " }, fb)).toBe("T");
    expect(clipTitle(p, fb)).toBe("@tekken");
    expect(clipTitle({ platform: "x", url: "https://x.com/i/web/status/12345/x" }, fb)).toBe("Post on X");
    expect(clipTitle({ platform: "youtube", url: "" }, fb)).toBe("Video on YouTube");
  });
});

describe("reorderClips", () => {
  const four = () => ["a", "b", "c", "d"].map((id, i) => clip(id, "x", i));
  const moved = (r: Clip[]) => r.map((c) => `${c.id}${c.order}`).sort();
  it.each([
    ["the last before the first", "d", "a", false, ["a1", "b2", "c3", "d0"]],
    ["the first after the last", "a", "d", true, ["a3", "b0", "c1", "d2"]],
    ["the first after the second", "a", "b", true, ["a1", "b0"]],
    ["to the end without a target", "b", null, false, ["b3", "c1", "d2"]],
    ["to the end when the target is gone", "b", "zz", false, ["b3", "c1", "d2"]],
    ["onto itself", "b", "b", false, []],
    ["a clip that is not in the list", "zz", "a", false, []],
    ["before its own follower (no change)", "b", "c", false, []],
  ])("moves %s", (_name, dragged, target, after, want) => {
    expect(moved(reorderClips(four(), dragged, target, after))).toEqual(want);
  });

  it("returns copies and leaves the list alone", () => {
    const list = four();
    const r = reorderClips(list, "d", "a", false);
    expect(list.map((c) => c.order)).toEqual([0, 1, 2, 3]);
    expect(r.find((c) => c.id === "d")).not.toBe(list[3]);
  });
});

describe("adopting community clips", () => {
  const community = { id: "11111111-1111-4111-8111-111111111111", charId: "jin", platform: "youtube", sourceKey: "youtube:dQw4w9WgXcQ", url: "https://www.youtube.com/watch?v=dQw4w9WgXcQ", note: "見て", title: "Jin", srcAuthor: "Coach" };

  beforeEach(() => {
    configureFrameData({ fetch: folderFetch(join(import.meta.dirname, "..", "framedata", "fixtures", "synthetic")), base: "/framedata/t8", game: "tekken8" });
  });

  it("makes one copy for the roster character, added when missing, however often it is asked", async () => {
    const first = await adoptClip(community);
    // no service here: the copy stays and only the mark fails
    expect(first.error).toBe("mark");
    await adoptClip(community);
    const copies = listClips();
    expect(copies).toHaveLength(1);
    const chars = listCharacters();
    expect(chars.filter((c) => c.nameEn === "Jin")).toHaveLength(1);
    expect(copies[0]).toMatchObject({ charId: chars.find((c) => c.nameEn === "Jin")!.id, srcId: community.id, note: "見て", title: "Jin", srcAuthor: "Coach", order: 0 });
    expect(copyOf(community.id)?.id).toBe(copies[0].id);
  });

  it("uses the local character whose English name matches, and makes nothing for an unknown roster id", async () => {
    S.writeJson(K.characters, [{ id: "char-mine", gameId: "tekken8", name: "ジン", nameEn: " JIN " }]);
    await adoptClip(community);
    expect(listClips()[0].charId).toBe("char-mine");
    expect(await adoptClip({ ...community, id: "other", charId: "nobody" })).toEqual({ outcome: "failed", error: null });
    expect(listClips()).toHaveLength(1);
  });

  it("removes every copy on unadopt, each leaving a tombstone", async () => {
    await adoptClip(community);
    S.writeJson(K.clips, [...listClips(), { ...listClips()[0], id: "clip-second" }, clip("own", "char-x", 0)]);
    await unadoptClip(community.id);
    expect(listClips().map((c) => c.id)).toEqual(["own"]);
    expect(clipTombstones()).toHaveLength(2);
  });
});

describe("a community reload while the panel is open", () => {
  it.each([
    ["keeps the cards in place and appends new ones", ["a", "b", "c"], ["d", "c", "a", "b"], ["a", "b", "c", "d"]],
    ["drops the ones that went", ["a", "b", "c"], ["c", "a"], ["a", "c"]],
    ["starts from the new list when nothing was shown", [], ["b", "a"], ["b", "a"]],
  ])("%s", async (_name, shown, next, want) => {
    const { mergeKeepingOrder } = await import("../../../lib/clips/pages/CommunityClipsPanel");
    const item = (id: string, v: number) => ({ id, v });
    const merged = mergeKeepingOrder(shown.map((id) => item(id, 0)), next.map((id) => item(id, 1)));
    expect(merged.map((x) => x.id)).toEqual(want);
    // known ids take the reloaded values
    expect(merged.every((x) => x.v === 1)).toBe(true);
  });
});

describe("the stored clips for reading", () => {
  it("are parsed once while their stored text is unchanged, and again after any write", () => {
    S.writeJson(K.clips, [clip("a", "char-a", 0, { srcId: "src-a" }), clip("b", "char-a", 1), clip("c", "char-b", 0, { srcId: "src-c" })]);
    const first = currentClips();
    const parse = vi.spyOn(JSON, "parse");
    try {
      // The feed asks for the adopted ids on each of its renders.
      for (let i = 0; i < 50; i++) expect(adoptedClipIds()).toEqual(new Set(["src-a", "src-c"]));
      expect(currentClips()).toBe(first);
      expect(parse).not.toHaveBeenCalled();
    } finally {
      parse.mockRestore();
    }
    upsertClip(clip("d", "char-b", 1, { srcId: "src-d" }));
    expect(currentClips()).not.toBe(first);
    expect(adoptedClipIds()).toEqual(new Set(["src-a", "src-c", "src-d"]));
    deleteClip("a");
    expect(adoptedClipIds()).toEqual(new Set(["src-c", "src-d"]));
    // A write from elsewhere (another document, a merge) that leaves the same text keeps the list.
    const now = currentClips();
    S.writeJson(K.clips, JSON.parse(S.storeReadText(K.clips) ?? "[]"));
    expect(currentClips()).toBe(now);
  });
});
