// The frame-data files, each loaded lazily, once per page life, and shared by every reader. Every
// loader falls back to an empty value, so a missing file only thins the display.
import { fetchArrayFile, fetchDataFile, fetchObjectFile, isObject, isSf6Data, sharedLoader } from "./dataSource";
import { text, toMoveRecord } from "./moveRecord";
import { loadStanceGlossary } from "./stanceGlossary";
import type { AutoName, HitState, IdRemapEntry, MoveDetailDoc, ResolvedName, RosterEntry, TransitionsDoc, WavuId } from "./types";

/** Files the Street Fighter 6 build never fetches: they read as empty at once. */
function t8Object<T>(file: string): Promise<T> {
  return isSf6Data() ? Promise.resolve({} as T) : fetchObjectFile<T>(file);
}
function t8Array<T>(file: string): Promise<T[]> {
  return isSf6Data() ? Promise.resolve([]) : fetchArrayFile<T>(file);
}

const stringValues = (o: Record<string, unknown>): Record<string, string> => {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(o)) if (typeof v === "string" && v !== "") out[k] = v;
  return out;
};

function toRosterEntry(raw: unknown): RosterEntry | null {
  if (!isObject(raw) || typeof raw.id !== "string" || raw.id === "") return null;
  return {
    ...raw,
    id: raw.id,
    displayName: text(raw.displayName) || raw.id,
    wavuName: text(raw.wavuName),
    aliases: Array.isArray(raw.aliases) ? raw.aliases.filter((a): a is string => typeof a === "string") : [],
    moves: typeof raw.moves === "number" ? raw.moves : 0,
  };
}

export const roster = sharedLoader<RosterEntry[]>(async () => {
  const doc = await fetchDataFile("index.json");
  const list = isObject(doc) && Array.isArray(doc.characters) ? doc.characters : [];
  return list.map(toRosterEntry).filter((e): e is RosterEntry => e !== null);
});

export interface NameLayers {
  jaOverride: Record<WavuId, string>;
  jaOfficial: Record<WavuId, string>;
  jaRemap: Record<WavuId, string>;
  jaAuto: Record<WavuId, string>;
  enAuto: Record<WavuId, string>;
  jaLegacy: Record<WavuId, string>;
  enOverride: Record<WavuId, string>;
  enOfficial: Record<WavuId, string>;
  heatSuffix: Set<WavuId>;
  heatConsume: Set<WavuId>;
}

export const EMPTY_NAMES: NameLayers = {
  jaOverride: {}, jaOfficial: {}, jaRemap: {}, jaAuto: {}, enAuto: {}, jaLegacy: {}, enOverride: {}, enOfficial: {},
  heatSuffix: new Set(), heatConsume: new Set(),
};

export const idRemap = sharedLoader<IdRemapEntry[]>(async () =>
  (await t8Array<IdRemapEntry>("id-remap.json")).filter(
    (e) => isObject(e) && typeof e.from === "string" && typeof e.cmd === "string" && typeof e.to === "string",
  ),
);
export const heatSuffix = sharedLoader(async () => new Set((await t8Array<unknown>("heat-suffix.json")).filter((v): v is string => typeof v === "string")));
export const heatConsume = sharedLoader(async () => new Set((await t8Array<unknown>("heat-consume.json")).filter((v): v is string => typeof v === "string")));

export const names = sharedLoader<NameLayers>(async () => {
  const [legacy, overrides, official, auto, enOverride, remap, suffix, consume, en] = await Promise.all([
    fetchObjectFile("ja-names.json"),
    t8Object<Record<string, unknown>>("ja-overrides.json"),
    t8Object<Record<string, unknown>>("move-ja-official.json"),
    t8Object<Record<string, unknown>>("move-names-auto.json"),
    t8Object<Record<string, unknown>>("en-overrides.json"),
    idRemap.get(),
    heatSuffix.get(),
    heatConsume.get(),
    t8Object<Record<string, unknown>>("move-en.json"),
  ]);
  const jaOverride: Record<string, string> = {};
  for (const [k, v] of Object.entries(overrides)) if (isObject(v) && typeof v.name === "string" && v.name) jaOverride[k] = v.name;
  const jaAuto: Record<string, string> = {};
  const enAuto: Record<string, string> = {};
  for (const [k, v] of Object.entries(auto)) {
    if (!isObject(v)) continue;
    const a = v as AutoName;
    if (typeof a.ja === "string" && a.ja) jaAuto[k] = a.ja;
    if (typeof a.en === "string" && a.en) enAuto[k] = a.en;
  }
  const jaRemap: Record<string, string> = {};
  for (const e of remap) if (isObject(e.names)) Object.assign(jaRemap, stringValues(e.names));
  return {
    jaOverride,
    jaOfficial: stringValues(official),
    jaRemap,
    jaAuto,
    enAuto,
    jaLegacy: stringValues(legacy),
    enOverride: stringValues(enOverride),
    enOfficial: stringValues(en),
    heatSuffix: suffix,
    heatConsume: consume,
  };
});

export const readings = sharedLoader(async () => {
  const [yomi, official] = await Promise.all([
    t8Object<Record<string, unknown>>("ja-yomi.json"),
    t8Object<Record<string, unknown>>("move-yomi-official.json"),
  ]);
  return { yomi: stringValues(yomi), official: stringValues(official) };
});

const toHitStates = (o: Record<string, unknown>): Record<WavuId, HitState> => {
  const out: Record<string, HitState> = {};
  // Our own shipped frame data: each object in it is a hit state (its fields are not checked one by one).
  for (const [k, v] of Object.entries(o)) if (isObject(v)) out[k] = v as unknown as HitState;
  return out;
};
export const hitStates = sharedLoader(async () => {
  const [csv, older, manual] = await Promise.all([
    t8Object<Record<string, unknown>>("move-hit-states-csv.json"),
    t8Object<Record<string, unknown>>("move-hit-states.json"),
    t8Object<Record<string, unknown>>("move-hit-states-manual.json"),
  ]);
  return { csv: toHitStates(csv), older: toHitStates(older), manual: toHitStates(manual) };
});

export const details = sharedLoader(async () => t8Object<MoveDetailDoc>("move-detail.json"));
export const resolvedNames = sharedLoader(async () => {
  const doc = await t8Object<Record<string, unknown>>("resolved-names.json");
  const entries: Record<WavuId, ResolvedName> = {};
  const groups = new Map<string, WavuId[]>();
  for (const [k, v] of Object.entries(doc)) {
    if (!isObject(v)) continue;
    entries[k] = v as ResolvedName;
    const g = (v as ResolvedName).group;
    if (typeof g === "string" && g) groups.set(g, [...(groups.get(g) ?? []), k]);
  }
  return { entries, groups };
});

export const EMPTY_TRANSITIONS = (): TransitionsDoc => ({ moves: {}, ja: {}, en: {}, parent: {} });
export const transitions = sharedLoader<TransitionsDoc>(async () => {
  const doc = await t8Object<Record<string, unknown>>("transitions.json");
  const out = EMPTY_TRANSITIONS();
  if (isObject(doc.moves)) {
    for (const [charId, list] of Object.entries(doc.moves)) {
      if (Array.isArray(list)) out.moves[charId] = list.filter(isObject).map((r) => toMoveRecord(r));
    }
  }
  if (isObject(doc.ja)) out.ja = stringValues(doc.ja);
  if (isObject(doc.en)) out.en = stringValues(doc.en);
  if (isObject(doc.parent)) out.parent = stringValues(doc.parent);
  if (typeof doc._note === "string") out._note = doc._note;
  return out;
});

export const hidden = sharedLoader(async () => t8Object<Record<string, unknown>>("ja-hidden.json"));
export const dupResolved = sharedLoader(async () => t8Object<Record<string, unknown>>("dup-resolved.json"));
export const stanceEnglish = sharedLoader(async () => {
  await loadStanceGlossary();
});

export const loadRoster = (): Promise<RosterEntry[]> => roster.get();
export const loadNames = async (): Promise<void> => {
  await names.get();
};
export const loadReadings = async (): Promise<void> => {
  await readings.get();
};
export const loadHitStates = async (): Promise<void> => {
  await hitStates.get();
};
export const loadMoveDetails = async (): Promise<void> => {
  await details.get();
};
export const loadResolvedNames = async (): Promise<void> => {
  await resolvedNames.get();
};
export const loadTransitions = async (): Promise<void> => {
  await transitions.get();
};
export const loadHidden = async (): Promise<void> => {
  await hidden.get();
};
export const loadDupResolved = async (): Promise<void> => {
  await dupResolved.get();
};
export const loadStanceEnglish = (): Promise<void> => stanceEnglish.get();

/** Starts the loads most pages need without waiting for them. */
export function prefetchFrameData(): void {
  void roster.get();
  void names.get();
  void readings.get();
  void hidden.get();
  void dupResolved.get();
  void idRemap.get();
  void transitions.get();
  void heatSuffix.get();
  void heatConsume.get();
  void loadStanceGlossary();
}

export async function reloadHidden(): Promise<void> {
  hidden.forget();
  await hidden.get();
}
