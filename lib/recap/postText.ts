// The monthly recap's post text: its weighted length the way the post composer counts it, and the
// choice among the candidate forms (with the address, without it, without the insight).

export const POST_LIMIT = 280;
export const URL_WEIGHT = 23;

/** Code points counted once; every other counts twice. */
function isLight(cp: number): boolean {
  return cp <= 0x10ff || (cp >= 0x2000 && cp <= 0x200d) || (cp >= 0x2010 && cp <= 0x201f) || (cp >= 0x2032 && cp <= 0x2037);
}

/** Every web address (http or https, up to the next white space) weighs 23; other characters 1 or 2. */
export function weightedLength(text: string): number {
  let total = 0;
  const re = /https?:\/\/\S*/g;
  let last = 0;
  const rest = (part: string) => {
    for (const ch of part) total += isLight(ch.codePointAt(0)!) ? 1 : 2;
  };
  for (let m = re.exec(text); m; m = re.exec(text)) {
    rest(text.slice(last, m.index));
    total += URL_WEIGHT;
    last = m.index + m[0].length;
  }
  rest(text.slice(last));
  return total;
}

/** The insight split into sentences at white space after a period. */
export function insightSentences(text: string): string[] {
  return text.split(/(?<=\.)\s+/).filter((s) => s !== "");
}

/**
 * The candidates in order: lines + insight + address + hashtags; lines + insight + hashtags; lines +
 * hashtags. The first within the limit is used, else the last.
 */
export function choosePostText(parts: { lines: string[]; insight: string[]; address: string | null; hashtags: string }): string {
  const forms = [
    [...parts.lines, ...parts.insight, ...(parts.address ? [parts.address] : []), parts.hashtags],
    [...parts.lines, ...parts.insight, parts.hashtags],
    [...parts.lines, parts.hashtags],
  ].map((f) => f.join("\n"));
  return forms.find((f) => weightedLength(f) <= POST_LIMIT) ?? forms[forms.length - 1];
}

export const HASHTAGS = "#鉄拳8 #TEKKEN8 #TORAVEL";
