// The plan-card catalogue of each game: labels (stored in Japanese), their chips, hint and display keys,
// the batches that seed them into sheets, the kit characters and the stance labels per character.

import { currentGameId, type GameId } from "../game/gameBuild";

export type ChipKey = "rps" | "situation" | "risky" | "range" | "misc" | "kit";

export interface CatalogueEntry {
  label: string;
  chip: ChipKey;
  hint: string;
  display: string;
}

/** The text key of each chip. */
export const CHIP_TEXT_KEYS: Record<ChipKey, string> = {
  rps: "card.rpsChip",
  situation: "card.chipSituation",
  risky: "card.chipRisky",
  range: "card.chipRange",
  misc: "card.chipMisc",
  kit: "card.chipKit",
};

/** Layout group of each chip, in placing order. */
export const CHIP_GROUP: Record<ChipKey, number> = { rps: 0, situation: 1, risky: 2, range: 3, misc: 4, kit: 5 };

const e = (label: string, chip: ChipKey, hint: string, display: string): CatalogueEntry => ({ label, chip, hint, display });

const TEKKEN8_CATALOGUE: readonly CatalogueEntry[] = [
  e("攻め", "rps", "card.hintOffense", "cardlabel.attack"),
  e("置き", "rps", "card.hintKeepout", "cardlabel.oki"),
  e("スカ確", "rps", "card.hintWhiff", "cardlabel.whiffPunish"),
  e("ヒートプラン", "situation", "card.hintHeat", "cardlabel.heatPlan"),
  e("壁際", "situation", "card.hintWall", "cardlabel.wall"),
  e("床割れ", "situation", "card.hintFloor", "cardlabel.floor"),
  e("トドメ", "situation", "card.hintFinish", "cardlabel.finish"),
  e("咎めたい", "risky", "card.hintRisky", "cardlabel.bait"),
  e("しゃがみポイント", "risky", "card.hintDuck", "cardlabel.duck"),
  e("確反", "risky", "card.hintPunish", "cardlabel.punish"),
  e("暴れ", "risky", "card.hintMash", "cardlabel.mash"),
  e("近距離", "range", "card.hintClose", "cardlabel.rangeClose"),
  e("中距離", "range", "card.hintMid", "cardlabel.rangeMid"),
  e("遠距離", "range", "card.hintFar", "cardlabel.rangeFar"),
  e("気になる技", "misc", "card.hintWatch", "cardlabel.watch"),
  e("止め・出し切り", "misc", "card.hintStagger", "cardlabel.stopFinish"),
  e("横に強い技", "misc", "card.hintTracking", "cardlabel.tracking"),
  e("メモリノイズ", "misc", "card.hintNoise", "cardlabel.noise"),
];
const TEKKEN8_KIT = e("強化状態プラン", "kit", "card.hintKit", "cardlabel.buffPlan");

const t8 = (label: string) => TEKKEN8_CATALOGUE.find((x) => x.label === label)!;

const SF6_CATALOGUE: readonly CatalogueEntry[] = [
  e("差し込み", "rps", "card.hintPoke", "cardlabel.poke"),
  t8("置き"),
  e("差し返し", "rps", "card.hintWhiff", "cardlabel.whiffPunishSf6"),
  e("ドライブ運用", "situation", "card.hintDrive", "cardlabel.drive"),
  e("画面端", "situation", "card.hintCorner", "cardlabel.corner"),
  e("起き攻め", "situation", "card.hintOkizeme", "cardlabel.okizeme"),
  e("バーンアウト", "situation", "card.hintBurnout", "cardlabel.burnout"),
  t8("トドメ"),
  t8("咎めたい"),
  t8("確反"),
  t8("暴れ"),
  e("対空", "risky", "card.hintAntiAir", "cardlabel.antiAir"),
  e("インパクト", "risky", "card.hintImpact", "cardlabel.impact"),
  t8("近距離"),
  t8("中距離"),
  t8("遠距離"),
  t8("気になる技"),
  e("投げ・シミー", "misc", "card.hintThrow", "cardlabel.throw"),
  t8("メモリノイズ"),
];
const SF6_KIT = e("固有の仕組み", "kit", "card.hintKitSf6", "cardlabel.kitSf6");

export function catalogueOf(game: GameId = currentGameId()): readonly CatalogueEntry[] {
  return game === "sf6" ? SF6_CATALOGUE : TEKKEN8_CATALOGUE;
}

export function kitEntryOf(game: GameId = currentGameId()): CatalogueEntry {
  return game === "sf6" ? SF6_KIT : TEKKEN8_KIT;
}

export function kitLabelOf(game: GameId = currentGameId()): string {
  return kitEntryOf(game).label;
}

export const WATCH_LABEL = "気になる技";

/** The seeding batches 0..10; the marker STANCES stands for the character's stance labels. */
export const STANCES = Symbol("stance labels");
export type BatchEntry = string | typeof STANCES;
export const PLAN_BATCH_COUNT = 11;

const TEKKEN8_BATCHES: readonly (readonly BatchEntry[])[] = [
  ["近距離", "中距離", "遠距離", "確反", "咎めたい", "置き", "スカ確", "攻め", "壁際", "しゃがみポイント", "ヒートプラン", "強化状態プラン"],
  ["止め・出し切り"],
  [],
  ["気になる技"],
  [],
  ["強化状態プラン"],
  ["床割れ"],
  [],
  ["トドメ", "横に強い技", "メモリノイズ"],
  [STANCES],
  ["暴れ"],
];

const SF6_BATCHES: readonly (readonly BatchEntry[])[] = [
  ["差し込み", "置き", "差し返し", "ドライブ運用", "画面端", "起き攻め", "バーンアウト", "トドメ", "咎めたい", "確反", "暴れ", "対空", "インパクト", "近距離", "中距離", "遠距離", "気になる技", "投げ・シミー", "メモリノイズ", "固有の仕組み"],
  [], [], [], [], [], [], [], [],
  [STANCES],
  [],
];

export function planBatches(game: GameId = currentGameId()): readonly (readonly BatchEntry[])[] {
  return game === "sf6" ? SF6_BATCHES : TEKKEN8_BATCHES;
}

const KIT_CHARACTERS: Record<GameId, readonly string[]> = {
  tekken8: ["bryan", "asuka", "heihachi", "claudio", "fahkumram", "zafina", "jack-8", "leo", "eddy", "lidia", "clive"],
  sf6: ["a.k.i.", "ingrid", "jamie", "juri", "kimberly", "lily", "manon", "rashid", "ryu", "m.bison"],
};

/** Characters with a power-up state get the kit card. */
export function isKitCharacter(nameEn: string | undefined, game: GameId = currentGameId()): boolean {
  const n = String(nameEn ?? "").trim().toLowerCase();
  return n !== "" && KIT_CHARACTERS[game].includes(n);
}

const STANCE_LABELS: Record<string, readonly string[]> = {
  "alisa": ["バックアップ", "デュアルブート", "デストロイフォーム", "ブート"],
  "anna": ["カオスジャッジメント", "ハンマーチャンス", "プレジャータイム"],
  "armor-king": ["バッドジャガー", "ビーストステップ", "背向け"],
  "azucena": ["リベルタドール", "背向け"],
  "bob": ["スピナーボール", "ユナイテッドステップ"],
  "bryan": ["ハイドクローラー"],
  "clive": ["フェニックスシフト", "バハムートウィング"],
  "devil-jin": ["飛空", "忌鴉", "風神ステップ"],
  "dragunov": ["ローリングエスケープ", "スニーク"],
  "eddy": ["バナネイラ", "ネガチーヴァ"],
  "fahkumram": ["ラーマスタンス"],
  "feng": ["残影", "虚歩", "雲手", "背向け"],
  "heihachi": ["風神呼法", "雷神呼法", "風神ステップ"],
  "hwoarang": ["シャークステップ", "レフトフラミンゴ", "右構え", "ライトフラミンゴ", "背向け"],
  "jack-8": ["ガンマハウリング", "シットダウン"],
  "jin": ["デビルステップ", "踏み込み", "前心"],
  "jun": ["幻日", "出雲", "御阿礼"],
  "kazuya": ["風神ステップ"],
  "king": ["ビーストステップ", "ジャガースプリント", "ジャガーステップ", "背向け"],
  "kuma": ["ハンティングスタイル", "ベアロール", "ベアシット"],
  "kunimitsu": ["華遁", "刹那駆け", "背向け"],
  "lars": ["ダイナミック・エントリー", "リミテッド・エントリー", "サイレント・エントリー"],
  "law": ["チャージドラゴン", "背向け"],
  "lee": ["ヒットマンスタイル", "ミストステップ"],
  "leo": ["仆歩", "進歩", "金鶏独立"],
  "leroy": ["独歩"],
  "lidia": ["猫足", "天上天下の構え", "騎馬立ち", "前虎後狼の構え"],
  "lili": ["パラードステップ", "ラビットエア", "背向け"],
  "miary-zo": ["バオバブ・ミール", "モラング・ミルス", "チュンバ"],
  "panda": ["ハンティングスタイル", "ベアロール", "ベアシット"],
  "paul": ["潜りステップ", "二重潜り"],
  "raven": ["ソウルフィールド", "背向け"],
  "reina": ["旋体", "風神ステップ", "金剛壁"],
  "shaheen": ["スネークイン"],
  "steve": ["ダッキング", "フリッカー構え", "ライオンハート", "ウィービング・レフト", "ピーカブースタイル", "ウィービング・ライト", "スウェー"],
  "victor": ["イアイ・ポズィション", "パフューマー"],
  "xiaoyu": ["鳳凰の構え", "擺歩", "背向け"],
  "yoshimitsu": ["卍蜻蛉", "地雷刃", "卍あぐら", "金打", "無想", "無刀ノ極", "背向け"],
  "zafina": ["モードマンティス", "モードスケアクロウ", "モードタランチュラ"],
};

const ALL_STANCE_LABELS: ReadonlySet<string> = new Set(Object.values(STANCE_LABELS).flat());

/** The character's stance plan labels (none in Street Fighter 6). */
export function stanceLabelsOf(nameEn: string | undefined, game: GameId = currentGameId()): readonly string[] {
  if (game === "sf6") return [];
  const key = String(nameEn ?? "").trim().toLowerCase().replace(/\s+/g, "-");
  return Object.hasOwn(STANCE_LABELS, key) ? STANCE_LABELS[key] : [];
}

export function isStanceLabel(label: string): boolean {
  return ALL_STANCE_LABELS.has(label.trim());
}

export function catalogueEntry(label: string, game: GameId = currentGameId()): CatalogueEntry | null {
  const l = label.trim();
  const kit = kitEntryOf(game);
  if (l === kit.label) return kit;
  return catalogueOf(game).find((x) => x.label === l) ?? null;
}

/** Chip of a card: the catalogue's, else kit for a stance label outside the moves tab, else none. */
export function chipOf(label: string | undefined, tab: string | undefined, game: GameId = currentGameId()): ChipKey | null {
  const l = String(label ?? "").trim();
  const entry = catalogueEntry(l, game);
  if (entry) return entry.chip;
  if (tab !== "moves" && isStanceLabel(l)) return "kit";
  return null;
}

/** Index of a label in the catalogue, the kit label right after it, other labels 99. */
export function catalogueIndex(label: string | undefined, game: GameId = currentGameId()): number {
  const l = String(label ?? "").trim();
  const list = catalogueOf(game);
  const i = list.findIndex((x) => x.label === l);
  if (i >= 0) return i;
  return l === kitLabelOf(game) ? list.length : 99;
}

/** The labels the characters page counts for a character's progress. */
export function countedPlanLabels(nameEn: string | undefined, game: GameId = currentGameId()): string[] {
  const labels = catalogueOf(game).map((x) => x.label).filter((l) => l !== WATCH_LABEL);
  if (isKitCharacter(nameEn, game)) labels.push(kitLabelOf(game));
  labels.push(WATCH_LABEL);
  return labels;
}
