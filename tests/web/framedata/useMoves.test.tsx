// The move-list hooks' first render: what is already loaded is there at once, so a page that asked
// for its data before rendering is not drawn once without it and again with it.
import { beforeEach, describe, expect, it } from "vitest";
import { join } from "node:path";
import { renderToString } from "react-dom/server";
import { configureFrameData } from "../../../lib/framedata/dataSource";
import * as fd from "../../../lib/framedata/framedata";
import { useAllMoves, useCharacterMoves, useRoster } from "../../../lib/framedata/useMoves";
import { configureStore } from "../../../lib/store/localStore";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import { folderFetch } from "./folderFetch";

const FIXTURE = join(import.meta.dirname, "fixtures", "synthetic");

function Probe({ id }: { id: string | null }) {
  const roster = useRoster();
  const moves = useCharacterMoves(id);
  return <p>{`roster:${roster ? roster.length : "none"} moves:${moves ? moves.length : "none"}`}</p>;
}
const firstRender = (id: string | null) => renderToString(<Probe id={id} />).replace(/<\/?p>/g, "");

beforeEach(() => {
  configureStore({ storage: new MemoryStorage() });
  configureFrameData({ fetch: folderFetch(FIXTURE), base: "/framedata/t8", game: "tekken8" });
});

describe("the move-list hooks' first render", () => {
  it("has the roster and the list once they and the list's layers are in, and nothing before", async () => {
    expect(firstRender("jin")).toBe("roster:none moves:none");
    const list = await fd.loadMoves("jin");
    await fd.loadRoster();
    // The list alone is not enough: the page shows it with names, readings and details.
    expect(firstRender("jin")).toBe(`roster:${fd.rosterCached()!.length} moves:none`);
    await Promise.all([fd.loadNames(), fd.loadReadings(), fd.loadHidden(), fd.loadStanceEnglish(), fd.loadMoveDetails()]);
    expect(firstRender("jin")).toBe(`roster:${fd.rosterCached()!.length} moves:${list.length}`);
    // Another character's list is not taken for it, nor is a list without a character.
    expect(firstRender("lee")).toMatch(/moves:none$/);
    expect(firstRender(null)).toMatch(/moves:none$/);
  });

  it("has every character's moves once they are loaded, and only where the search is open", async () => {
    function All({ open }: { open: boolean }) {
      const all = useAllMoves(open);
      return <p>{all ? `chars:${all.length}` : "none"}</p>;
    }
    const first = (open: boolean) => renderToString(<All open={open} />).replace(/<\/?p>/g, "");
    await Promise.all([fd.loadNames(), fd.loadReadings(), fd.loadHidden(), fd.loadStanceEnglish(), fd.loadMoveDetails()]);
    expect(first(true)).toBe("none");
    const all = await fd.loadAllMoves();
    expect(first(true)).toBe(`chars:${all.length}`);
    expect(first(false)).toBe("none");
  });
});
