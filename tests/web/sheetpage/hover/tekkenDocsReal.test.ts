import { beforeAll, describe, expect, it } from "vitest";
import { join } from "node:path";
import { configureFrameData } from "../../../../lib/framedata/dataSource";
import { loadAllMoves } from "../../../../lib/framedata/framedata";
import { tekkenDocsPath } from "../../../../lib/sheetpage/hover/rules";
import { folderFetch, REPO } from "../../framedata/folderFetch";

describe("TekkenDocs links of the shipped TEKKEN 8 move lists", () => {
  beforeAll(() => configureFrameData({ fetch: folderFetch(join(REPO, "public", "framedata", "t8")), base: "/framedata/t8", game: "tekken8" }));

  it("gives every row a path a URL keeps as it is, with no query or fragment", async () => {
    const bad: string[] = [];
    let linked = 0;
    for (const { char, moves } of await loadAllMoves()) {
      for (const m of moves) {
        const path = tekkenDocsPath(char.id, m);
        if (path === null) {
          if (m.td !== "" && m.cmd !== "") bad.push(`${m.id}: no path`);
          continue;
        }
        linked++;
        const url = new URL("https://tekkendocs.com" + path);
        if (url.pathname !== path || url.search !== "" || url.hash !== "") bad.push(`${m.id}: ${path} -> ${url.pathname}${url.search}${url.hash}`);
        if (!path.startsWith(`/t8/${char.id}/`) || path.slice(`/t8/${char.id}/`.length).includes("/")) bad.push(`${m.id}: ${path}`);
      }
    }
    expect(bad).toEqual([]);
    expect(linked).toBeGreaterThan(6000);
  });
});
