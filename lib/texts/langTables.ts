// The whole text table with every language, for the checks of the texts. The pages never import it:
// they load the build's module of one language, which holds what `langTable` gives that language.
import mainTable from "./table.json";
import authoredTable from "./authored.json";
import sf6OverrideTable from "./sf6Overrides.json";
// Each area of the pages keeps its texts in its own file; a key may live in one file only.
import accountsTexts from "./areas/accounts.json";
import settingsTexts from "./areas/settings.json";
import framedataTexts from "./areas/framedata.json";
import sheetsTexts from "./areas/sheets.json";
import logTexts from "./areas/log.json";
import communityTexts from "./areas/community.json";
import sheetpageTexts from "./areas/sheetpage.json";
import sheethoverTexts from "./areas/sheethover.json";
import sheetfocusTexts from "./areas/sheetfocus.json";
import eventsTexts from "./areas/events.json";
import playtimeTexts from "./areas/playtime.json";
import clipsTexts from "./areas/clips.json";
import publicpageTexts from "./areas/publicpage.json";
import recapTexts from "./areas/recap.json";
import practiceTexts from "./areas/practice.json";
import combosTexts from "./areas/combos.json";
import broadcastTexts from "./areas/broadcast.json";
import type { Lang, LangTexts } from "./tables";

/** The tables folded into one in a single pass. */
function mergeTables(tables: readonly Record<string, LangTexts>[]): Record<string, LangTexts> {
  const out: Record<string, LangTexts> = {};
  for (const table of tables) {
    for (const [k, v] of Object.entries(table)) {
      const have = out[k];
      // Written texts only fill gaps: a text an earlier table already holds is never replaced.
      out[k] = have ? { ...v, ...have } : { ...v };
    }
  }
  return out;
}

export const AREA_TABLES: Readonly<Record<string, Record<string, LangTexts>>> = {
  accounts: accountsTexts,
  settings: settingsTexts,
  framedata: framedataTexts,
  sheets: sheetsTexts,
  log: logTexts,
  community: communityTexts,
  sheetpage: sheetpageTexts,
  sheethover: sheethoverTexts,
  sheetfocus: sheetfocusTexts,
  playtime: playtimeTexts,
  events: eventsTexts,
  clips: clipsTexts,
  publicpage: publicpageTexts,
  recap: recapTexts,
  practice: practiceTexts,
  combos: combosTexts,
  broadcast: broadcastTexts,
};

export const TEXT_TABLE: Readonly<Record<string, LangTexts>> = mergeTables([
  mainTable as Record<string, LangTexts>,
  authoredTable as Record<string, LangTexts>,
  ...Object.values(AREA_TABLES),
]);
export const SF6_OVERRIDES: Readonly<Record<string, LangTexts>> = sf6OverrideTable as Record<string, LangTexts>;


/** One language's texts: key to text, and the Street Fighter 6 build's own texts. */
export interface LangTable {
  texts: Record<string, string>;
  sf6: Record<string, string>;
}

function pick(table: Readonly<Record<string, LangTexts>>, lang: Lang): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(table)) {
    const text = v[lang];
    if (typeof text === "string") out[k] = text;
  }
  return out;
}

export function langTable(lang: Lang): LangTable {
  return { texts: pick(TEXT_TABLE, lang), sf6: pick(SF6_OVERRIDES, lang) };
}
