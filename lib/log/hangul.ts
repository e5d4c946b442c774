// Katakana reading of Hangul names for the Japanese interface: each syllable is split into its
// initial, vowel and final and read from a fixed table.

type Row = "" | "k" | "g" | "n" | "t" | "d" | "r" | "m" | "p" | "b" | "s" | "c" | "j" | "h";

// Initial consonant → [row at the start of a word, row after a Hangul syllable].
const INITIAL: readonly (readonly [Row, Row])[] = [
  ["k", "g"], ["k", "k"], ["n", "n"], ["t", "d"], ["t", "t"], ["r", "r"], ["m", "m"], ["p", "b"], ["p", "p"],
  ["s", "s"], ["s", "s"], ["", ""], ["c", "j"], ["c", "c"], ["c", "c"], ["k", "k"], ["t", "t"], ["p", "p"],
  ["h", "h"],
];

const VOWEL_COLUMN = [0, 3, 5, 8, 4, 3, 7, 8, 4, 9, 10, 10, 7, 2, 12, 10, 11, 6, 2, 13, 1];

const ROWS: Readonly<Record<Row, readonly string[]>> = {
  "": ["ア", "イ", "ウ", "エ", "オ", "ヤ", "ユ", "ヨ", "イェ", "ワ", "ウェ", "ウィ", "ウォ", "ウィ"],
  k: ["カ", "キ", "ク", "ケ", "コ", "キャ", "キュ", "キョ", "キェ", "クァ", "クェ", "クィ", "クォ", "クィ"],
  g: ["ガ", "ギ", "グ", "ゲ", "ゴ", "ギャ", "ギュ", "ギョ", "ギェ", "グァ", "グェ", "グィ", "グォ", "グィ"],
  n: ["ナ", "ニ", "ヌ", "ネ", "ノ", "ニャ", "ニュ", "ニョ", "ニェ", "ヌァ", "ヌェ", "ヌィ", "ヌォ", "ヌィ"],
  t: ["タ", "ティ", "トゥ", "テ", "ト", "テャ", "テュ", "テョ", "テェ", "トァ", "トェ", "トゥィ", "トォ", "トゥィ"],
  d: ["ダ", "ディ", "ドゥ", "デ", "ド", "デャ", "デュ", "デョ", "デェ", "ドァ", "ドェ", "ドゥィ", "ドォ", "ドゥィ"],
  r: ["ラ", "リ", "ル", "レ", "ロ", "リャ", "リュ", "リョ", "リェ", "ルァ", "ルェ", "ルィ", "ルォ", "ルィ"],
  m: ["マ", "ミ", "ム", "メ", "モ", "ミャ", "ミュ", "ミョ", "ミェ", "ムァ", "ムェ", "ムィ", "ムォ", "ムィ"],
  p: ["パ", "ピ", "プ", "ペ", "ポ", "ピャ", "ピュ", "ピョ", "ピェ", "プァ", "プェ", "プィ", "プォ", "プィ"],
  b: ["バ", "ビ", "ブ", "ベ", "ボ", "ビャ", "ビュ", "ビョ", "ビェ", "ブァ", "ブェ", "ブィ", "ブォ", "ブィ"],
  s: ["サ", "シ", "ス", "セ", "ソ", "シャ", "シュ", "ショ", "シェ", "スァ", "スェ", "スィ", "スォ", "スィ"],
  c: ["チャ", "チ", "チュ", "チェ", "チョ", "チャ", "チュ", "チョ", "チェ", "チュァ", "チュェ", "チュィ", "チュォ", "チュィ"],
  j: ["ジャ", "ジ", "ジュ", "ジェ", "ジョ", "ジャ", "ジュ", "ジョ", "ジェ", "ジュァ", "ジュェ", "ジュィ", "ジュォ", "ジュィ"],
  h: ["ハ", "ヒ", "フ", "ヘ", "ホ", "ヒャ", "ヒュ", "ヒョ", "ヘ", "ファ", "フェ", "フィ", "フォ", "フィ"],
};

const FINAL = ["", "ク", "ク", "ク", "ン", "ン", "ン", "ッ", "ル", "ク", "ム", "ル", "ル", "ル", "プ", "ル", "ム", "プ", "プ",
  "ッ", "ッ", "ン", "ッ", "ッ", "ク", "ッ", "プ", "ッ"];

const isSyllable = (code: number) => code >= 0xac00 && code <= 0xd7a3;

export function hasHangul(text: string): boolean {
  for (const ch of text) if (isSyllable(ch.codePointAt(0)!)) return true;
  return false;
}

/** The katakana reading; other characters are copied as they stand. */
export function hangulToKatakana(text: string): string {
  let out = "";
  let afterSyllable = false;
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (!isSyllable(code)) {
      out += ch;
      afterSyllable = false;
      continue;
    }
    const s = code - 0xac00;
    const initial = INITIAL[Math.floor(s / 588)];
    const row = afterSyllable ? initial[1] : initial[0];
    out += ROWS[row][VOWEL_COLUMN[Math.floor((s % 588) / 28)]] + FINAL[s % 28];
    afterSyllable = true;
  }
  return out;
}

/** The name with its reading in parentheses in Japanese when it holds Hangul; else the name alone. */
export function nameWithReading(name: string, lang: string): string {
  return lang === "ja" && hasHangul(name) ? `${name}（${hangulToKatakana(name)}）` : name;
}
