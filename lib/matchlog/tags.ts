// Reflection tags of the match log. The build's game picks the table; a "break" tag
// starts a new row in the tag picker.

export type TagGroup = "knowledge" | "execution" | "judgement" | "condition";
export type TagGame = "tekken8" | "sf6";

export const TAG_GROUPS: readonly TagGroup[] = ["knowledge", "execution", "judgement", "condition"];

export interface TagDef {
  id: string;
  group: TagGroup;
  break?: true;
}

function group(g: TagGroup, ids: readonly string[], breakAfter?: string): TagDef[] {
  return ids.map((id) => (id === breakAfter ? { id, group: g, break: true as const } : { id, group: g }));
}

const JUDGEMENT = ["overAggressive", "overDefensive", "noRead", "sameMixup"];
const CONDITION = ["panic", "tilt", "tired"];

export const TEKKEN8_TAGS: readonly TagDef[] = [
  ...group(
    "knowledge",
    ["attack", "oki", "whiffPunish", "bait", "crouch", "punish", "stopFinish", "wall", "heat", "stance",
      "rangeClose", "rangeMid", "rangeFar", "unknown"],
    "wall",
  ),
  ...group("execution", ["exPunish", "exWhiffPunish", "exLowGuard", "exThrowBreak", "exAntiMash", "exCombo",
    "exSidestep", "exInput"]),
  ...group("judgement", JUDGEMENT),
  ...group("condition", CONDITION),
];

export const SF6_TAGS: readonly TagDef[] = [
  ...group(
    "knowledge",
    ["poke", "oki", "whiffPunishSf6", "bait", "punish", "antiAir", "impact", "throwShimmy", "drive", "corner",
      "okizeme", "burnout", "kit", "rangeClose", "rangeMid", "rangeFar", "unknown"],
    "drive",
  ),
  ...group("execution", ["exPunish", "exWhiffPunishSf6", "exAntiAir", "exLowGuard", "exThrowBreak", "exAntiMash",
    "exImpact", "exCombo", "exInput"]),
  ...group("judgement", JUDGEMENT),
  ...group("condition", CONDITION),
];

export function tagTable(game: TagGame): readonly TagDef[] {
  return game === "sf6" ? SF6_TAGS : TEKKEN8_TAGS;
}

/** Every tag id of both tables to its group; no id sits in two groups, so one map serves both builds. */
export const TAG_GROUP_OF: ReadonlyMap<string, TagGroup> = new Map(
  [...TEKKEN8_TAGS, ...SF6_TAGS].map((t) => [t.id, t.group]),
);

/** Knowledge tags that name a plan card of the character sheet: tag id to the card's (Japanese) label. */
export const TAG_CARD_LABEL: Readonly<Record<string, string>> = {
  attack: "攻め",
  oki: "置き",
  whiffPunish: "スカ確",
  bait: "咎めたい",
  crouch: "しゃがみポイント",
  punish: "確反",
  stopFinish: "止め・出し切り",
  wall: "壁際",
  heat: "ヒートプラン",
  stance: "強化状態プラン",
  rangeClose: "近距離",
  rangeMid: "中距離",
  rangeFar: "遠距離",
  poke: "差し込み",
  whiffPunishSf6: "差し返し",
  antiAir: "対空",
  impact: "インパクト",
  throwShimmy: "投げ・シミー",
  drive: "ドライブ運用",
  corner: "画面端",
  okizeme: "起き攻め",
  burnout: "バーンアウト",
  kit: "固有の仕組み",
};

export function cardLabelOfTag(tagId: string): string | undefined {
  return Object.prototype.hasOwnProperty.call(TAG_CARD_LABEL, tagId) ? TAG_CARD_LABEL[tagId] : undefined;
}

export type ByOpponentSort = "deficit" | "winRate";
/** Sort keys of the per-opponent table, in the order they are offered (texts "logsort.<key>"). */
export const BY_OPPONENT_SORTS: readonly ByOpponentSort[] = ["deficit", "winRate"];

export const tagLabelKey = (id: string) => `logtag.${id}`;
export const tagHintKey = (id: string) => `logtip.${id}`;
export const groupNameKey = (g: TagGroup) => `loggroup.${g}`;
export const groupDefKey = (g: TagGroup) => `loggroup.${g}.def`;
export const groupHintKey = (g: TagGroup) => `loggroup.${g}.hint`;
