import { describe, expect, it } from "vitest";
import { candidateOf, whoamiMatchLine } from "../../../lib/imports/TekkenIdNotice";

describe("the confirmation dialog's matches", () => {
  it("show local month/day and 24-hour time, the result word and both characters", () => {
    // 21:05 local on 3 February, whatever this machine's zone is.
    const at = Math.floor(new Date(2026, 1, 3, 21, 5, 40).getTime() / 1000);
    const cases: [Parameters<typeof whoamiMatchLine>[0], ReturnType<typeof whoamiMatchLine>][] = [
      [{ i: 0, at, my: 6, opp: 8, oppName: "Foe", result: 1 }, { when: "2/3 21:05", result: "log.win", chars: "JIN vs KAZUYA", oppName: "Foe" }],
      [{ i: 1, at, my: 10, opp: 44, oppName: "x", result: -1 }, { when: "2/3 21:05", result: "log.loss", chars: "JACK-8 vs ARMOR KING", oppName: "x" }],
      [{ i: 2, at, my: 6, opp: 0, oppName: "y", result: 0 }, { when: "2/3 21:05", result: "log.draw", chars: "JIN vs PAUL", oppName: "y" }],
      // No result: shown as a draw; a number without a character is marked, not dropped.
      [{ i: 3, at, my: 25, opp: 6, oppName: "z" }, { when: "2/3 21:05", result: "log.draw", chars: "? vs JIN", oppName: "z" }],
    ];
    for (const [m, want] of cases) expect(whoamiMatchLine(m), JSON.stringify(m)).toEqual(want);
    expect(whoamiMatchLine({ i: 0, at: Math.floor(new Date(2026, 10, 23, 7, 9).getTime() / 1000), my: 6, opp: 6, oppName: "" }).when).toBe("11/23 07:09");
  });

  it("take the window event's detail only when it names a user and an id", () => {
    expect(candidateOf(null)).toBeNull();
    expect(candidateOf("ABCD1234EFGH")).toBeNull();
    expect(candidateOf({ id: "ABCD1234EFGH" })).toBeNull();
    expect(candidateOf({ uid: "u1", id: 5 })).toBeNull();
    expect(candidateOf({ uid: "u1", id: "ABCD1234EFGH", name: 3, matches: [null, { at: "x" }, { i: 0, at: 1, my: 6, opp: 8, oppName: "F" }] })).toEqual({
      uid: "u1",
      id: "ABCD1234EFGH",
      name: "",
      matches: [{ i: 0, at: 1, my: 6, opp: 8, oppName: "F" }],
      via: "auto",
    });
    expect(candidateOf({ uid: "u1", id: "ABCD1234EFGH", name: "Me", matches: [], via: "settings" })?.via).toBe("settings");
  });
});
