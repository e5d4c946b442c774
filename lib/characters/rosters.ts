// The character lists of each build: roster order, added characters, Japanese names, the display
// form and the search aliases shared by every page that names a character.

import { currentGameId, type GameId } from "../game/gameBuild";
import type { Lang } from "../texts/texts";

export const TEKKEN8_CHARACTERS: readonly string[] = [
  "Jin", "Kazuya", "King", "Nina", "Law", "Paul", "Lars", "Jun", "Reina", "Azucena", "Jack-8", "Lee", "Hwoarang",
  "Xiaoyu", "Leroy", "Asuka", "Dragunov", "Bryan", "Claudio", "Raven", "Leo", "Steve", "Kuma", "Panda",
  "Yoshimitsu", "Shaheen", "Lili", "Feng", "Alisa", "Zafina", "Devil Jin", "Victor", "Eddy", "Lidia", "Heihachi",
  "Clive", "Anna", "Fahkumram", "Armor King", "Kunimitsu", "Miary Zo", "Bob",
];
export const TEKKEN8_ADDED: readonly string[] = [
  "Eddy", "Lidia", "Heihachi", "Clive", "Anna", "Fahkumram", "Armor King", "Miary Zo", "Kunimitsu", "Bob",
];
export const SF6_CHARACTERS: readonly string[] = [
  "Luke", "Jamie", "Manon", "Kimberly", "Marisa", "Lily", "JP", "Juri", "Dee Jay", "Cammy", "Ryu", "E.Honda",
  "Blanka", "Guile", "Ken", "Chun-Li", "Zangief", "Dhalsim", "Rashid", "A.K.I.", "Ed", "Akuma", "M.Bison", "Terry",
  "Mai", "Elena", "Sagat", "C.Viper", "Alex", "Ingrid", "Yasmine", "Arjun",
];
export const SF6_ADDED: readonly string[] = [
  "Rashid", "A.K.I.", "Ed", "Akuma", "M.Bison", "Terry", "Mai", "Elena", "Sagat", "C.Viper", "Alex", "Ingrid", "Yasmine", "Arjun",
];

const JAPANESE: Record<GameId, Record<string, string>> = {
  tekken8: {
    Jin: "ジン", Kazuya: "カズヤ", King: "キング", Nina: "ニーナ", Paul: "ポール", Law: "ロウ", "Armor King": "アーマーキング",
    Lars: "ラース", Jun: "ジュン", Reina: "レイナ", Azucena: "アズセナ", "Jack-8": "ジャック8", Lee: "リー", Hwoarang: "ファラン",
    Xiaoyu: "シャオユウ", Leroy: "リロイ", Asuka: "アスカ", Dragunov: "ドラグノフ", Bryan: "ブライアン", Claudio: "クラウディオ",
    Raven: "レイヴン", Leo: "レオ", Steve: "スティーブ", Kuma: "クマ", Panda: "パンダ", Yoshimitsu: "ヨシミツ", Shaheen: "シャヒーン",
    Lili: "リリ", Feng: "フェン", Alisa: "アリサ", Zafina: "ザフィーナ", "Devil Jin": "デビルジン", Victor: "ヴィクター", Eddy: "エディ",
    Lidia: "リディア", Heihachi: "ヘイハチ", Clive: "クライヴ", Anna: "アンナ", Fahkumram: "ファーカムラム", Kunimitsu: "クニミツ",
    "Miary Zo": "ミアリズ", Bob: "ボブ",
  },
  sf6: {
    Ryu: "リュウ", Ken: "ケン", "Chun-Li": "春麗", Luke: "ルーク", Jamie: "ジェイミー", Guile: "ガイル", Kimberly: "キンバリー",
    Juri: "ジュリ", Blanka: "ブランカ", Dhalsim: "ダルシム", "E.Honda": "E.本田", Zangief: "ザンギエフ", Lily: "リリー", JP: "JP",
    Marisa: "マリーザ", Manon: "マノン", "Dee Jay": "ディージェイ", Cammy: "キャミィ", Rashid: "ラシード", "A.K.I.": "A.K.I.", Ed: "エド",
    Akuma: "豪鬼", "M.Bison": "ベガ", Terry: "テリー", Mai: "不知火舞", Elena: "エレナ", Sagat: "サガット", "C.Viper": "C.ヴァイパー",
    Ingrid: "イングリッド", Alex: "アレックス", Arjun: "アルジュン", Yasmine: "ヤスミン",
  },
};

/** Names compared for roster matching: lower case, only a–z and 0–9. */
export const rosterKey = (name: string): string => String(name ?? "").toLowerCase().replace(/[^a-z0-9]/g, "");

export function characterList(game: GameId = currentGameId()): readonly string[] {
  return game === "sf6" ? SF6_CHARACTERS : TEKKEN8_CHARACTERS;
}

/** The Japanese name of a roster character; an unknown name is its own Japanese name. */
export function japaneseName(nameEn: string, game: GameId = currentGameId()): string {
  const table = JAPANESE[game];
  const hit = Object.keys(table).find((k) => rosterKey(k) === rosterKey(nameEn));
  return hit ? table[hit] : nameEn;
}

export const DEFAULT_OWN_CHARACTER: Record<GameId, string> = { tekken8: "Bryan", sf6: "Ryu" };

/** The display form: upper case; Akuma and M.Bison go by GOUKI and VEGA in the Japanese Street Fighter 6 build. */
export function characterLabel(name: string, lang: Lang = "ja", game: GameId = currentGameId()): string {
  if (game === "sf6" && lang === "ja") {
    if (rosterKey(name) === "akuma") return "GOUKI";
    if (rosterKey(name) === "mbison") return "VEGA";
  }
  return String(name ?? "").toUpperCase();
}

const SEARCH_ALIASES: Record<string, readonly string[]> = {
  akuma: ["gouki", "ごうき", "豪鬼"],
  mbison: ["vega", "べが", "ベガ", "bison"],
};

export function searchAliases(nameEn: string, game: GameId = currentGameId()): readonly string[] {
  return game === "sf6" ? SEARCH_ALIASES[rosterKey(nameEn)] ?? [] : [];
}

/**
 * Roster order. TEKKEN 8: the launch characters alphabetically, then the added ones in release order;
 * Street Fighter 6: the list's order. Names outside the list go last, alphabetically.
 */
export function sortByRoster<T>(items: readonly T[], nameOf: (item: T) => string, game: GameId = currentGameId()): T[] {
  const list = characterList(game).map(rosterKey);
  const added = (game === "sf6" ? SF6_ADDED : TEKKEN8_ADDED).map(rosterKey);
  const collator = new Intl.Collator("en");
  const rank = (name: string): [number, number] => {
    const k = rosterKey(name);
    const at = list.indexOf(k);
    if (at < 0) return [2, 0];
    if (game === "sf6") return [0, at];
    const a = added.indexOf(k);
    return a < 0 ? [0, 0] : [1, a];
  };
  return items
    .map((item, i) => ({ item, i, name: nameOf(item), r: rank(nameOf(item)) }))
    .sort((a, b) => {
      if (a.r[0] !== b.r[0]) return a.r[0] - b.r[0];
      if (a.r[1] !== b.r[1]) return a.r[1] - b.r[1];
      const byName = a.r[0] === 1 || (a.r[0] === 0 && game === "sf6") ? 0 : collator.compare(rosterKey(a.name), rosterKey(b.name));
      return byName || a.i - b.i;
    })
    .map((x) => x.item);
}
