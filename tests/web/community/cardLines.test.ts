// Which card lines the uploader shares unmarked, and the card label as shared.
import { describe, expect, it } from "vitest";
import { sharedCardLabel, sharesUnmarkedLine, type CharacterLabels } from "../../../lib/community/contribution";

const yoshimitsu: CharacterLabels = { defaults: new Set(["下段", "ガードで有利", "卍蜻蛉"]), stances: new Set(["卍蜻蛉", "地雷刃"]) };

describe("unmarked card lines", () => {
  it.each([
    ["a default move card", "ガードで有利", false, false],
    ["a label that reads as a move filter", "上段の技", true, false],
    ["a filter label on a plan card", "投げ抜け", true, false],
    ["a plan label that holds a filter word", "ヒートプラン", true, true],
    ["throws and shimmies", "投げ・シミー", false, true],
    ["a stance label on a plan card", "卍蜻蛉", true, true],
    ["a stance label that is also a default move card, on the moves tab", "卍蜻蛉", false, false],
    ["a stance label that is not a default card, on the moves tab", "地雷刃", false, true],
    ["the user's own label", "気になる技", false, true],
    ["a plan card of the catalogue", "壁際", true, true],
  ])("%s (%s) is shared: %s", (_what, label, plan, shared) => {
    expect(sharesUnmarkedLine(label, plan, yoshimitsu)).toBe(shared);
  });
});

describe("shared card label", () => {
  it.each([
    ["  壁際 2 ", "壁際"],
    ["下段3", "下段"],
    ["地雷刃 2", "地雷刃"],
    ["連携 2", "連携 2"],
    ["2", "2"],
    ["置き", "置き"],
  ])("%j is shared as %j", (label, shared) => {
    expect(sharedCardLabel(label, yoshimitsu)).toBe(shared);
  });
});
