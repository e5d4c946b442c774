// The build's character roster and the local character records the log pages and the scan
// handler need: names for display, ids for the records, and adding a roster character on first use.
import { currentGameId, GAMES, type GameId } from "../game/gameBuild";
import { makeId, readSettings } from "../store/localStore";
import { listCharacters, listGames, writeCharacters, writeGames, type Character } from "../store/sheets";

export interface RosterName {
  en: string;
  ja: string;
}

const pairs = (text: string): RosterName[] =>
  text.split(";").map((p) => {
    const [en, ja] = p.split("=");
    return { en, ja };
  });

// Roster order with the Japanese names.
const ROSTERS: Readonly<Record<GameId, readonly RosterName[]>> = {
  tekken8: pairs(
    "Jin=ジン;Kazuya=カズヤ;King=キング;Nina=ニーナ;Paul=ポール;Law=ロウ;Armor King=アーマーキング;Lars=ラース;" +
      "Jun=ジュン;Reina=レイナ;Azucena=アズセナ;Jack-8=ジャック8;Lee=リー;Hwoarang=ファラン;Xiaoyu=シャオユウ;" +
      "Leroy=リロイ;Asuka=アスカ;Dragunov=ドラグノフ;Bryan=ブライアン;Claudio=クラウディオ;Raven=レイヴン;Leo=レオ;" +
      "Steve=スティーブ;Kuma=クマ;Panda=パンダ;Yoshimitsu=ヨシミツ;Shaheen=シャヒーン;Lili=リリ;Feng=フェン;" +
      "Alisa=アリサ;Zafina=ザフィーナ;Devil Jin=デビルジン;Victor=ヴィクター;Eddy=エディ;Lidia=リディア;" +
      "Heihachi=ヘイハチ;Clive=クライヴ;Anna=アンナ;Fahkumram=ファーカムラム;Kunimitsu=クニミツ;Miary Zo=ミアリズ;Bob=ボブ",
  ),
  sf6: pairs(
    "Ryu=リュウ;Ken=ケン;Chun-Li=春麗;Luke=ルーク;Jamie=ジェイミー;Guile=ガイル;Kimberly=キンバリー;Juri=ジュリ;" +
      "Blanka=ブランカ;Dhalsim=ダルシム;E.Honda=E.本田;Zangief=ザンギエフ;Lily=リリー;JP=JP;Marisa=マリーザ;" +
      "Manon=マノン;Dee Jay=ディージェイ;Cammy=キャミィ;Rashid=ラシード;A.K.I.=A.K.I.;Ed=エド;Akuma=豪鬼;" +
      "M.Bison=ベガ;Terry=テリー;Mai=不知火舞;Elena=エレナ;Sagat=サガット;C.Viper=C.ヴァイパー;Ingrid=イングリッド;" +
      "Alex=アレックス;Arjun=アルジュン;Yasmine=ヤスミン",
  ),
};

export function buildRoster(game: GameId = currentGameId()): readonly RosterName[] {
  return ROSTERS[game];
}

/** Upper case with everything but A–Z and 0–9 removed: the compare form of character names. */
export function normalForm(name: string | null | undefined): string {
  return typeof name === "string" ? name.toUpperCase().replace(/[^A-Z0-9]/g, "") : "";
}

export function japaneseNameOf(nameEn: string, game: GameId = currentGameId()): string {
  const key = normalForm(nameEn);
  return ROSTERS[game].find((r) => normalForm(r.en) === key)?.ja ?? nameEn;
}

/** Display form of an English character name. */
export function characterLabel(nameEn: string, lang: string, game: GameId = currentGameId()): string {
  if (game === "sf6" && lang === "ja") {
    const k = normalForm(nameEn);
    if (k === "AKUMA") return "GOUKI";
    if (k === "MBISON") return "VEGA";
  }
  return nameEn.toUpperCase();
}

export function characterById(id: string | undefined, chars: readonly Character[] = listCharacters()): Character | undefined {
  return id ? chars.find((c) => c.id === id) : undefined;
}

/** English name, else the local name, else the id. */
export function characterName(id: string | undefined, chars: readonly Character[] = listCharacters()): string {
  const c = characterById(id, chars);
  if (!c) return id ?? "";
  return (typeof c.nameEn === "string" && c.nameEn) || (typeof c.name === "string" && c.name) || c.id;
}

export function characterDisplay(id: string | undefined, lang: string, chars: readonly Character[] = listCharacters()): string {
  const c = characterById(id, chars);
  if (c && typeof c.nameEn === "string" && c.nameEn) return characterLabel(c.nameEn, lang);
  return characterName(id, chars);
}

/** The game entry in force, the build's game created first when the store holds none. */
export function currentGameEntry(): string {
  const id = readSettings().currentGameId;
  const games = listGames();
  if (typeof id === "string" && id !== "" && games.some((g) => g.id === id)) return id;
  if (games.length > 0) return games[0].id;
  const row = GAMES.find((g) => g.id === currentGameId())!;
  writeGames([{ id: row.id, name: row.name, slug: row.id }]);
  return row.id;
}

/** The first character of any game with this English name (by normal form). */
export function findCharacterByEnglish(nameEn: string, chars: readonly Character[] = listCharacters()): Character | undefined {
  const key = normalForm(nameEn);
  if (!key) return undefined;
  return chars.find((c) => normalForm(typeof c.nameEn === "string" ? c.nameEn : "") === key);
}

/** The game's character with this English name, added with its Japanese name when missing. */
export function ensureCharacter(gameId: string, nameEn: string): string {
  const chars = listCharacters();
  const key = normalForm(nameEn);
  const have = chars.find((c) => c.gameId === gameId && normalForm(typeof c.nameEn === "string" ? c.nameEn : "") === key);
  if (have) return have.id;
  const added: Character = { id: makeId("char"), gameId, name: japaneseNameOf(nameEn), nameEn };
  writeCharacters([...chars, added]);
  return added.id;
}
