// What the sheet page keeps on the device between visits: which sections are open, the header
// pin and the overview switch (the card tab last shown lives with the store's sheet values).

import { storeReadText, storeWrite } from "../store/localStore";

export const SECTION_KEYS = ["pnote", "qc", "notes", "combo", "clip", "cards"] as const;
export type SectionKey = (typeof SECTION_KEYS)[number];
export type SectionMap = Record<SectionKey, boolean>;
export type CardTab = "plan" | "moves";

export const SECTIONS_KEY = "toravel.sheetSections.v1";
export const HEADER_PIN_KEY = "toravel.sheetHeaderPinned.v1";
export const FEATURE_OPEN_KEY = "toravel.sheetFeatureOpen.v1";
const OLD_QC_NOTES_KEY = "toravel.qcnotes.open.v1";
const OLD_COMBO_KEY = "toravel.comboOpen.v1";
const OLD_CLIP_KEY = "toravel.clipOpen.v1";

export const DEFAULT_SECTIONS: Readonly<SectionMap> = { pnote: true, qc: true, notes: true, combo: false, clip: false, cards: true };

function write(key: string, value: string): void {
  try {
    storeWrite(key, value);
  } catch {
    // a storage that refuses the write only loses the page's view state
  }
}

/** The open sections; when the map was never written, the older single keys seed it. */
export function readSections(): SectionMap {
  const text = storeReadText(SECTIONS_KEY);
  const out = { ...DEFAULT_SECTIONS };
  if (text !== null) {
    try {
      const v = JSON.parse(text) as Record<string, unknown>;
      if (v && typeof v === "object" && !Array.isArray(v)) {
        for (const k of SECTION_KEYS) if (typeof v[k] === "boolean") out[k] = v[k] as boolean;
        return out;
      }
    } catch {
      // unreadable: the older keys decide
    }
  }
  if (storeReadText(OLD_QC_NOTES_KEY) === "0") out.qc = out.notes = false;
  if (storeReadText(OLD_COMBO_KEY) === "1") out.combo = true;
  if (storeReadText(OLD_CLIP_KEY) === "1") out.clip = true;
  return out;
}

export function writeSections(map: SectionMap): void {
  const clean: Record<string, boolean> = {};
  for (const k of SECTION_KEYS) clean[k] = !!map[k];
  write(SECTIONS_KEY, JSON.stringify(clean));
}

export const readHeaderPinned = () => storeReadText(HEADER_PIN_KEY) === "1";
export const writeHeaderPinned = (on: boolean) => write(HEADER_PIN_KEY, on ? "1" : "0");
export const readFeatureOpen = () => storeReadText(FEATURE_OPEN_KEY) !== "0";
export const writeFeatureOpen = (on: boolean) => write(FEATURE_OPEN_KEY, on ? "1" : "0");
