// The move cards a new sheet's moves tab starts with, built from the character's list (the sheet
// seeding in lib/sheets takes them through the frame-data services; they stay in this folder because
// they read its layers and this folder sits below the sheets).
import { makeId } from "../store/localStore";
import type { Card, CardLine } from "../store/sheets";
import { isSf6Data } from "./dataSource";
import { characterOfMove } from "./moveLists";
import { hasJaName, isHidden, isLowParry, moveDisplayName } from "./moveNames";
import { isBuffCode, stanceEntriesOf, stanceName } from "./stanceGlossary";
import { BUFF_PREFIXES, firstPrefix, laterPrefix, POSTURE_PREFIXES } from "./stanceMoves";
import type { MoveRecord, WavuId } from "./types";

export const MOVES_SEEDED = 1;

interface CardSpec {
  label: string;
  size: "small";
  moves: MoveRecord[];
  on: Set<WavuId>;
}

/** Drops a move when another move of the set continues its command after a comma. */
function longestStrings(moves: readonly MoveRecord[]): MoveRecord[] {
  return moves.filter((m) => !moves.some((o) => o !== m && o.cmd.startsWith(m.cmd + ",")));
}

const spec = (label: string, moves: MoveRecord[], firstN?: number): CardSpec => {
  const kept = longestStrings(moves);
  return { label, size: "small", moves: kept, on: new Set((firstN === undefined ? kept : kept.slice(0, firstN)).map((m) => m.id)) };
};

const CROUCH_BASICS = new Set(["しゃがみジャブ", "しゃがみストレート", "しゃがみローキック", "しゃがみスピンキック"]);
const MOVEMENT_NAME = /^(.*)\(([A-Za-z]{1,5})\)\s*$/;
const MOVEMENT_WORDS = /step|sprint|roll|run|dash|sway|walk/i;

function stanceSpecs(moves: readonly MoveRecord[]): CardSpec[] {
  const excluded = new Set<string>();
  for (const m of moves) {
    const hit = MOVEMENT_NAME.exec(m.name);
    if (hit && hit[2] !== "BT" && MOVEMENT_WORDS.test(hit[1])) excluded.add(hit[2]);
  }
  const groups = new Map<string, MoveRecord[]>();
  const put = (code: string, m: MoveRecord) => {
    const list = groups.get(code) ?? [];
    if (!list.some((x) => x.id === m.id)) list.push(m);
    groups.set(code, list);
  };
  for (const m of moves) {
    const first = firstPrefix(m.cmd);
    const later = laterPrefix(m.cmd);
    const code = first ?? (later && BUFF_PREFIXES.has(later) ? later : null);
    if (code && !POSTURE_PREFIXES.has(code) && !excluded.has(code)) put(code, m);
  }
  for (const m of moves) {
    const charId = characterOfMove(m.id);
    for (const e of stanceEntriesOf(m.id)) {
      if (isBuffCode(e.st) || stanceName(e.st, charId) === null) continue;
      put(e.st, m);
    }
  }
  const out: CardSpec[] = [];
  for (const [code, list] of groups) {
    const label = stanceName(code, list[0] ? characterOfMove(list[0].id) : null);
    const s = spec(label ?? "", list, 16);
    if (label && s.moves.length >= 2) out.push(s);
  }
  return out;
}

/** The cards a new sheet's moves tab starts with, built from the character's list. */
export function defaultMoveCards(sheetId: string, moves: readonly MoveRecord[]): Card[] {
  const usable = moves.filter((m) => !isHidden(m.id) && hasJaName(m.id));
  if (usable.length === 0) return [];
  const withTag = (t: string) => usable.filter((m) => Object.hasOwn(m.tags, t));
  const plus = usable.filter((m) => m.blkF !== null && m.blkF > 0);
  let specs: CardSpec[];
  if (isSf6Data()) {
    specs = [
      spec("下段", usable.filter((m) => m.lvl.toLowerCase().includes("l"))),
      spec("ガードで有利", plus),
      spec("無敵", usable.filter((m) => Object.keys(m.tags).some((k) => k.startsWith("s6inv")))),
      spec("飛び道具", withTag("s6proj")),
    ];
  } else {
    const lows = usable.filter(
      (m) => m.lvl.toLowerCase().includes("l") && !CROUCH_BASICS.has(moveDisplayName(m.id, "ja") ?? "") && !isLowParry(m.id),
    );
    specs = [
      spec("下段", lows),
      spec("ガードで有利", plus),
      spec("ヒート", withTag("he"), 10),
      spec("ホーミング", withTag("hom"), 8),
      spec("パワクラ", withTag("pc"), 6),
      spec("トルネード", withTag("trn"), 8),
      ...stanceSpecs(usable),
    ];
  }
  const merged: CardSpec[] = [];
  for (const s of specs) {
    const same = merged.find((x) => x.label === s.label);
    if (!same) merged.push({ ...s, moves: [...s.moves], on: new Set(s.on) });
    else {
      for (const m of s.moves) if (!same.moves.some((x) => x.id === m.id)) same.moves.push(m);
      for (const id of s.on) same.on.add(id);
    }
  }
  const cards: Card[] = [];
  const createdAt = new Date().toISOString();
  for (const s of merged) {
    const on = s.moves.filter((m) => s.on.has(m.id));
    if (on.length === 0) continue;
    const cardId = makeId("card");
    const lines: CardLine[] = on.map((m, i) => ({
      id: makeId("line"),
      cardId,
      text: moveDisplayName(m.id) ?? m.name ?? "",
      pinned: false,
      order: i,
      moveRef: m.id,
      cmd: m.cmd,
    }));
    cards.push({ id: cardId, sheetId, label: s.label, size: s.size, order: cards.length, tab: "moves", isAux: false, createdAt, lines });
  }
  return cards;
}
