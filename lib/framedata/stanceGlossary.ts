// Stance codes: the generic ones every character shares, each character's own stances from the
// stance-name files, their English names, and the moves that can also be input from a stance.
import { fetchDataFile, isObject, isSf6Data, onFrameDataReset } from "./dataSource";

export type StanceKind = "posture" | "move" | "buff";

export const GENERIC_STANCES: Readonly<Record<string, { ja: string; kind: StanceKind }>> = {
  FC: { ja: "しゃがみ", kind: "posture" },
  BT: { ja: "背向け", kind: "posture" },
  WS: { ja: "立ち途中", kind: "posture" },
  ws: { ja: "立ち途中", kind: "posture" },
  STD: { ja: "立ち状態", kind: "posture" },
  WR: { ja: "走り中", kind: "move" },
  SS: { ja: "横移動", kind: "move" },
  SSL: { ja: "左横移動", kind: "move" },
  SSR: { ja: "右横移動", kind: "move" },
  THR: { ja: "投げ", kind: "move" },
  TKD: { ja: "テイクダウン", kind: "move" },
  H: { ja: "ヒート", kind: "buff" },
  R: { ja: "レイジ", kind: "buff" },
  SNE: { ja: "スネークアイ", kind: "buff" },
};

const OTG_LABELS = { ja: "ダウン追撃", en: "Off The Ground", ko: "다운 추격" } as const;

const ENGLISH_FALLBACK: Readonly<Record<string, string>> = {
  しゃがみ: "Full Crouch",
  背向け: "Back Turned",
  横移動: "Sidestep",
  立ち途中: "While Rising",
  立ち状態: "Standing",
  ヒート: "Heat",
  レイジ: "Rage",
  スネークアイ: "Snake Eyes",
  テイクダウン: "Takedown",
  ダウン: "Down",
  空中: "Airborne",
  走り: "Running",
};

/** Moves that can also be input from a stance: wavuId → [{st, cmd?}]. */
export interface StanceEntry {
  st: string;
  cmd?: string;
}

const ENTRY_ROWS: ReadonlyArray<[string, StanceEntry[]]> = [
  ["Alisa-ub+3+4,1+2", [{ st: "BT" }]],
  ["Anna-f,F+1+2", [{ st: "WR", cmd: "wr1+2" }]],
  ["Armor King-H.f,n,d,df+1+2", [{ st: "BAD", cmd: "BAD.f+1+2" }]],
  ["Armor King-d+3+4,1", [{ st: "FC" }]],
  ["Armor King-d+3+4,3", [{ st: "FC" }]],
  ["Armor King-f,n,d,df+1+2", [{ st: "BAD", cmd: "BAD.f+1+2" }]],
  ["Armor King-SS.2", [{ st: "BT", cmd: "BT.d+2" }]],
  ["Armor King-BM.2,1,2,1", [{ st: "TKD" }]],
  ["Azucena-uf+1", [{ st: "LIB" }]],
  ["Azucena-Tackle.2,1,2,1", [{ st: "TKD" }]],
  ["Claudio-d+1+2", [{ st: "BT", cmd: "BT.1+2" }]],
  ["Claudio-db+2,1", [{ st: "FC" }]],
  ["Claudio-f,F+2,2", [{ st: "FC" }]],
  ["Claudio-f,F+2,1+2", [{ st: "FC" }]],
  ["Devil Jin-4~3", [{ st: "WS" }]],
  ["Devil Jin-4~3,1+2", [{ st: "WS" }]],
  ["Fahkumram-f,F+4~3,GRF.2", [{ st: "WS" }]],
  ["Feng-f+3+4", [{ st: "BT", cmd: "BT.3+4" }, { st: "CD", cmd: "CD.3+4" }]],
  ["Feng-f,F+3", [{ st: "BT", cmd: "BT.3" }]],
  ["Heihachi-4~3", [{ st: "WS" }]],
  ["Heihachi-d+3,H.2", [{ st: "RAI" }]],
  ["Heihachi-WAR.f,n,d,DF+4", [{ st: "RAI" }]],
  ["Hwoarang-f,n,df:4", [{ st: "RFF", cmd: "RFF.df+4" }]],
  ["Jin-4~3", [{ st: "WS" }]],
  ["Jin-df+2+4", [{ st: "ZSN", cmd: "ZSN.2+4" }, { st: "ZEN", cmd: "ZEN.2+4" }]],
  ["Kazuya-4~3", [{ st: "WS" }]],
  ["King-d+3+4,4,4", [{ st: "FC" }]],
  ["King-d+3+4,4,4,4", [{ st: "FC" }]],
  ["King-db+4", [{ st: "BT", cmd: "BT.d+4" }, { st: "BT", cmd: "BT.df+4" }]],
  ["King-UT,2,1,2,1", [{ st: "TKD" }]],
  ["Kuma-b+3+4", [{ st: "WS", cmd: "ws3+4" }]],
  ["Kuma-HBS.b,b", [{ st: "SIT" }]],
  ["Kunimitsu-ub+3+4", [{ st: "SET", cmd: "SET.3+4" }]],
  ["Kunimitsu-f+1+4", [{ st: "SET", cmd: "SET.1+4" }]],
  ["Lars-(airborne).f,f,F+2+4", [{ st: "DEN", cmd: "DEN.2+4" }]],
  ["Law-d+3+4,3", [{ st: "FC" }]],
  ["Law-uf+1,3", [{ st: "KIC" }]],
  ["Leroy-f+3,1+2,4", [{ st: "WS" }]],
  ["Lili-b+3", [{ st: "BT", cmd: "BT.b+4" }]],
  ["Lili-SS.4", [{ st: "DEW", cmd: "DEW.DF+4" }]],
  ["Lili-FC.df+3", [{ st: "DEW", cmd: "DEW.DF+3" }]],
  ["Nina-f+1+2", [{ st: "WS", cmd: "ws1+2" }]],
  ["Nina-b+3+4,3", [{ st: "SWA" }]],
  ["Nina-b+3+4,1+2", [{ st: "SWA" }]],
  ["Nina-d,DF+4", [{ st: "FC", cmd: "FC.df+4" }]],
  ["Nina-f,f,F+1+2", [{ st: "CD", cmd: "CD.F+1+2" }]],
  ["Nina-f+1+3", [{ st: "CD", cmd: "CD.1+3" }]],
  ["Nina-f+2+4", [{ st: "CD", cmd: "CD.2+4" }]],
  ["Panda-b+3+4", [{ st: "WS", cmd: "ws3+4" }]],
  ["Panda-HBS.b,b", [{ st: "SIT" }]],
  ["Paul-df+3+4", [{ st: "CMS" }, { st: "SWY" }]],
  ["Paul-f,F+2,1", [{ st: "FC" }]],
  ["Paul-f,F+2,2", [{ st: "FC" }]],
  ["Paul-f,F+2:1", [{ st: "FC" }]],
  ["Paul-f,F+2,H.1+2", [{ st: "FC" }]],
  ["Paul-Takedown.1+2,2,1,2,1", [{ st: "TKD" }]],
  ["Raven-df+3+4", [{ st: "FC" }]],
  ["Raven-qcf", [{ st: "CST" }]],
  ["Reina-f+1+2", [{ st: "UNS", cmd: "UNS.1+2" }]],
  ["Reina-f+3+4", [{ st: "UNS", cmd: "UNS.3+4" }]],
  ["Steve-PAB.d+1", [{ st: "FC", cmd: "FC.df+1" }]],
  ["Xiaoyu-uf+1", [{ st: "BT", cmd: "BT.u+1" }]],
  ["Xiaoyu-f,F+1+2,1+2", [{ st: "WS" }]],
  ["Yoshimitsu-f+2,1", [{ st: "BT" }]],
  ["Yoshimitsu-BT.d+1", [{ st: "MED", cmd: "MED.1" }]],
  ["Yoshimitsu-NSS.FC.DF+1,2", [{ st: "FC" }]],
];
// A second table whose rows join the first table's rows of the same key.
const EXTRA_ENTRY_ROWS: ReadonlyArray<[string, StanceEntry[]]> = [
  ["Feng-ws3", [{ st: "CD", cmd: "CD.3" }]],
  ["Feng-ws4", [{ st: "CD", cmd: "CD.4" }]],
];

export const stanceEntries: Readonly<Record<string, readonly StanceEntry[]>> = (() => {
  const out: Record<string, StanceEntry[]> = {};
  for (const [id, rows] of [...ENTRY_ROWS, ...EXTRA_ENTRY_ROWS]) out[id] = [...(out[id] ?? []), ...rows];
  return out;
})();

export function stanceEntriesOf(wavuId: string): readonly StanceEntry[] {
  return Object.hasOwn(stanceEntries, wavuId) ? stanceEntries[wavuId] : [];
}

// ---------------------------------------------------------------- loaded tables

let characterStances: Record<string, Record<string, string>> = {};
let englishNames: Record<string, string> = {};
let glossaryPromise: Promise<void> | null = null;
onFrameDataReset(() => {
  characterStances = {};
  englishNames = {};
  glossaryPromise = null;
});

const stringMap = (v: unknown): Record<string, string> => {
  const out: Record<string, string> = {};
  if (isObject(v)) for (const [k, s] of Object.entries(v)) if (typeof s === "string") out[k] = s;
  return out;
};

/** Loads the three stance files once; the generated per-character file is required, the others optional. */
export function loadStanceGlossary(): Promise<void> {
  if (glossaryPromise) return glossaryPromise;
  glossaryPromise = (async () => {
    if (isSf6Data()) return;
    const [names, en, manual] = await Promise.all([
      fetchDataFile("stance-names.json"),
      fetchDataFile("stance-names-en.json"),
      fetchDataFile("stance-names-manual.json"),
    ]);
    if (!isObject(names)) return;
    const chars: Record<string, Record<string, string>> = {};
    for (const [charId, codes] of Object.entries(names)) chars[charId] = stringMap(codes);
    const manualJa = isObject(manual) && isObject(manual.ja) ? manual.ja : {};
    for (const [charId, codes] of Object.entries(manualJa)) chars[charId] = { ...(chars[charId] ?? {}), ...stringMap(codes) };
    characterStances = chars;
    englishNames = { ...stringMap(en), ...(isObject(manual) ? stringMap(manual.en) : {}) };
  })();
  return glossaryPromise;
}

/** Japanese stance name: the generic table first, then the character's own stances. */
export function stanceName(code: string, characterId?: string | null): string | null {
  if (Object.hasOwn(GENERIC_STANCES, code)) return GENERIC_STANCES[code].ja;
  const own = characterId ? characterStances[characterId] : undefined;
  return own && Object.hasOwn(own, code) ? own[code] : null;
}

const NO_STANCES: Readonly<Record<string, string>> = Object.freeze({});

/** The character's own stances as loaded (code → Japanese name); empty before loading or when unknown. */
export function characterStancesOf(characterId?: string | null): Readonly<Record<string, string>> {
  return (characterId && Object.hasOwn(characterStances, characterId) ? characterStances[characterId] : undefined) ?? NO_STANCES;
}

export function isBuffCode(code: string): boolean {
  return Object.hasOwn(GENERIC_STANCES, code) && GENERIC_STANCES[code].kind === "buff";
}

export function stanceEnglishName(japaneseName: string): string | null {
  if (Object.hasOwn(englishNames, japaneseName)) return englishNames[japaneseName];
  return Object.hasOwn(ENGLISH_FALLBACK, japaneseName) ? ENGLISH_FALLBACK[japaneseName] : null;
}

/** "BT から" / "From Back Turned" labels for blank-separated codes, joined with " / ". */
export function stanceLabel(codes: string, characterId: string | null | undefined, lang: string): string {
  const labels: string[] = [];
  for (const raw of String(codes ?? "").split(/\s+/).filter(Boolean)) {
    let code = raw;
    let heat = false;
    if (/^h[A-Z]/.test(code)) {
      heat = true;
      code = code.slice(1);
    }
    if (code === "OTG") {
      labels.push(lang === "ja" ? OTG_LABELS.ja : lang === "ko" ? OTG_LABELS.ko : OTG_LABELS.en);
      continue;
    }
    const ja = stanceName(code, characterId);
    const buff = isBuffCode(code);
    let label: string;
    if (lang === "ja") {
      const x = ja ?? code;
      label = (heat ? "ヒート中" : "") + x + (buff ? "状態から" : "から");
    } else {
      const x = (ja ? stanceEnglishName(ja) : null) ?? ja ?? code;
      if (lang === "ko") label = (heat ? "히트 중 " : "") + x + (buff ? " 중" : "에서");
      else {
        const base = (buff ? "During " : "From ") + x;
        label = heat ? "During Heat, " + base.charAt(0).toLowerCase() + base.slice(1) : base;
      }
    }
    labels.push(label);
  }
  return labels.join(" / ");
}
