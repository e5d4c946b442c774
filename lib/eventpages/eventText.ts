// Small texts of event and stream cards shared by the pages, the header and the home sections.
import { LOCALE_TAGS, isLang } from "../texts/texts";
import type { EventItem, EventKind } from "../events/eventItem";
import type { EventSummary } from "../events/notices";

export const MIDDOT = " ・ ";

export function kindKey(kind: EventKind): string {
  return kind === "tournament" ? "events.kindTournament" : kind === "update" ? "events.kindUpdate" : "events.kindMeetup";
}

const regionNames = new Map<string, Intl.DisplayNames | null>();
/** The country's name in the interface language, or the code itself. */
export function countryName(code: string, lang: string): string {
  const tag = isLang(lang) ? LOCALE_TAGS[lang] : "en-US";
  let names = regionNames.get(tag);
  if (names === undefined) {
    try {
      names = new Intl.DisplayNames([tag], { type: "region" });
    } catch {
      names = null;
    }
    regionNames.set(tag, names);
  }
  try {
    return names?.of(code.toUpperCase()) ?? code;
  } catch {
    return code;
  }
}

const isJapan = (country: string | null) => !!country && country.toUpperCase() === "JP";

/** Where an event takes place, short: online, a foreign country, or its region. */
export function placeText(e: Pick<EventSummary, "online" | "country" | "region">, lang: string, t: (k: string) => string): string {
  if (e.online) return t("events.online");
  if (e.country && !isJapan(e.country)) return countryName(e.country, lang);
  return e.region ?? "";
}

/** The line of facts of an event card. */
export function factsLine(e: EventItem, lang: string, t: (k: string) => string): string {
  const parts: string[] = [];
  if (e.online) parts.push(t("events.online"));
  if (e.country && !isJapan(e.country)) parts.push(countryName(e.country, lang));
  if (e.region) parts.push(e.region);
  if (e.venue) parts.push(e.venue);
  if (e.fee) parts.push(t("events.fee").replace("{v}", e.fee));
  if (e.deadline) parts.push(t("events.deadline").replace("{d}", e.deadline));
  return parts.join(MIDDOT);
}

/** The host name of an address without a leading "www.", or "". */
export function hostLabel(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./i, "");
  } catch {
    return "";
  }
}
