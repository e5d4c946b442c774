// What the pages show of a move: its name in the language, reading, hidden and heat facts, hit state
// (with the hand edits of this page life), block-frame colour, detail text and the wiki's page.
import { readSettings } from "../store/localStore";
import { currentLang, type Lang } from "../texts/texts";
import { isSf6Data, onFrameDataReset } from "./dataSource";
import { details, EMPTY_NAMES, heatConsume, hidden, hitStates, names, readings, transitions } from "./loaders";
import { characterOfMove, rosterCached } from "./moveLists";
import type { HitState, MoveRecord, WavuId } from "./types";

export const isLowParry = (id: WavuId) => !isSf6Data() && id.endsWith("-DF");

function jaName(id: WavuId): string | undefined {
  const n = names.value() ?? EMPTY_NAMES;
  const t = transitions.value();
  return n.jaOverride[id] ?? n.jaOfficial[id] ?? n.jaRemap[id] ?? n.jaAuto[id] ?? n.jaLegacy[id] ?? t?.ja[id] ??
    (isLowParry(id) ? "下段捌き" : undefined);
}

function enName(id: WavuId): string | undefined {
  const n = names.value() ?? EMPTY_NAMES;
  const t = transitions.value();
  return n.enOfficial[id] ?? n.enAuto[id] ?? n.enOverride[id] ?? t?.en[id] ?? (isLowParry(id) ? "Low Parry" : undefined);
}

/** The move's name in the language (Korean uses the English chain); undefined when no layer names it. */
export function moveDisplayName(wavuId: WavuId, lang: Lang = currentLang()): string | undefined {
  if (lang !== "ja") return enName(wavuId);
  const name = jaName(wavuId);
  if (name === undefined) return undefined;
  return (names.value() ?? EMPTY_NAMES).heatSuffix.has(wavuId) ? name + "（ヒート）" : name;
}

/** True when the loaded data has no Japanese name at all, so the test cannot tell curated moves apart. */
function noJapaneseLayer(): boolean {
  const n = names.value();
  if (!n) return false;
  const empty = (o: Record<string, string>) => {
    for (const _ in o) return false;
    return true;
  };
  return empty(n.jaOverride) && empty(n.jaOfficial) && empty(n.jaRemap) && empty(n.jaAuto) && empty(n.jaLegacy) &&
    empty(transitions.value()?.ja ?? {});
}

export function hasJaName(wavuId: WavuId): boolean {
  return isSf6Data() || jaName(wavuId) !== undefined || noJapaneseLayer();
}

export function moveReading(wavuId: WavuId): string | undefined {
  const r = readings.value();
  return r?.yomi[wavuId] ?? r?.official[wavuId];
}

export function isHidden(wavuId: WavuId): boolean {
  const h = hidden.value();
  return !!h && Object.hasOwn(h, wavuId);
}

export function isHeatConsumer(wavuId: WavuId): boolean {
  return (names.value()?.heatConsume ?? heatConsume.value())?.has(wavuId) ?? false;
}

const manualEdits = new Map<WavuId, HitState | null>();
onFrameDataReset(() => manualEdits.clear());

function manualEntry(wavuId: WavuId): HitState | undefined {
  if (manualEdits.has(wavuId)) return manualEdits.get(wavuId) ?? undefined;
  return hitStates.value()?.manual[wavuId];
}

function baseEntry(wavuId: WavuId): HitState | undefined {
  const h = hitStates.value();
  return h?.csv[wavuId] ?? h?.older[wavuId];
}

/** The move's hit state: a tornado in the base layer stands; otherwise the hand-audited layer overlays it. */
export function hitStateOf(wavuId: WavuId): HitState | undefined {
  const base = baseEntry(wavuId);
  if (base?.nh === "トルネード") return base;
  const manual = manualEntry(wavuId);
  if (manual && (manual.nh || manual.ch)) {
    const out: HitState = { nh: manual.nh ?? base?.nh ?? null, ch: manual.ch ?? base?.ch ?? null };
    if (base?.fu !== undefined) out.fu = base.fu;
    return out;
  }
  return base;
}

export const manualHitState = (wavuId: WavuId) => manualEntry(wavuId)?.nh ?? null;
export const baseHitState = (wavuId: WavuId) => baseEntry(wavuId)?.nh ?? null;

export function setManualHitState(wavuId: WavuId, state: HitState["nh"] | "" | null): void {
  manualEdits.set(wavuId, state ? { nh: state, ch: null } : null);
}

export function blockFrameOf(move: Pick<MoveRecord, "blkF" | "blk">): number | null {
  if (typeof move.blkF === "number") return move.blkF;
  const m = /[-+]?\d+/.exec(move.blk ?? "");
  return m ? Number(m[0]) : null;
}

export type BlockColor = "positive" | "danger" | "caution" | "none";

export function blockColor(frame: number | null | undefined): BlockColor {
  if (frame === null || frame === undefined || Number.isNaN(frame)) return "none";
  if (frame >= 0) return "positive";
  if (frame <= -15) return "danger";
  if (frame <= -10) return "caution";
  return "none";
}

/** The colour variable a block-frame role is drawn with. */
export const BLOCK_COLOR_VAR: Readonly<Record<BlockColor, string | null>> = {
  positive: "var(--state-positive)",
  danger: "var(--state-danger-text)",
  caution: "var(--state-caution-text)",
  none: null,
};

export interface MoveDetailView {
  tags: string[];
  orSubText: string;
  bodyText: string;
}

export function moveDetail(wavuId: WavuId, lang: Lang = currentLang()): MoveDetailView {
  const d = details.value()?.[wavuId]?.[lang];
  return {
    tags: Array.isArray(d?.t) ? d.t.filter((x) => typeof x === "string") : [],
    orSubText: typeof d?.o === "string" ? d.o : "",
    bodyText: typeof d?.b === "string" ? d.b : "",
  };
}

export const DEFAULT_WIKI_BASE = "https://wavu.wiki";

/** The outside wiki's move-list page of the move's character, with the move as the fragment. */
export function wikiMoveListUrl(wavuId: WavuId): string | null {
  if (isSf6Data()) return null;
  const owner = characterOfMove(wavuId);
  const entry = rosterCached()?.find((c) => c.id === owner);
  if (!entry) return null;
  const setting = readSettings().wikiBase;
  const base = (typeof setting === "string" && /^https?:\/\//.test(setting) ? setting : DEFAULT_WIKI_BASE).replace(/\/+$/, "");
  let url = `${base}/t/${encodeURIComponent(entry.wavuName.replace(/ /g, "_"))}_movelist`;
  if (wavuId.length > entry.wavuName.length) url += "#" + encodeURIComponent(wavuId.replace(/ /g, "_"));
  return url;
}

const BUFF_CHARACTERS: Readonly<Record<"tekken8" | "sf6", readonly string[]>> = {
  tekken8: ["bryan", "asuka", "heihachi", "claudio", "fahkumram", "zafina", "jack-8", "leo", "eddy", "lidia", "clive"],
  sf6: ["a.k.i.", "ingrid", "jamie", "juri", "kimberly", "lily", "manon", "rashid", "ryu", "m.bison"],
};

export function hasBuffState(characterEnglishName: string): boolean {
  const n = String(characterEnglishName ?? "").trim().toLowerCase();
  return n !== "" && BUFF_CHARACTERS[isSf6Data() ? "sf6" : "tekken8"].includes(n);
}
