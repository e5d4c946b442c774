// The event record the pages show, read from the maker's web API, from the data service's tables or
// from the local cache, and the area and format rules every list filters by.
import { isPlainObject } from "../store/localStore";

export type EventKind = "tournament" | "update" | "meetup";
export type EventArea = "jp" | "abroad";
export type EventFormat = "online" | "offline";
export type AreaSetting = EventArea | "all";
export type FormatSetting = EventFormat | "all";

export interface EventItem {
  id: string;
  title: string;
  kind: EventKind;
  /** ISO-8601 as the source gives it; exactly ten characters is a date without time. */
  startsAt: string;
  endsAt: string | null;
  online: boolean;
  region: string | null;
  venue: string | null;
  fee: string | null;
  deadline: string | null;
  beginnerOk: boolean;
  spectatorOk: boolean;
  url: string;
  note: string | null;
  verifiedOn: string;
  country: string | null;
  tz: string | null;
  source: string | null;
  organizerCountry: string | null;
}

/** The columns of the data service's event tables, in the order the fallback selects them. */
export const EVENT_COLUMNS =
  "id,title,kind,starts_at,ends_at,online,region,venue,fee,deadline,beginner_ok,spectator_ok,url,note,verified_on,country,tz,source,organizer_country";

const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};
/** Host names of the two tournament platforms (settings); an event's source follows its address's host. */
export const PLATFORM_HOSTS = {
  tonamel: env.VITE_TORAVEL_TONAMEL_HOST ?? "tonamel.com",
  startgg: env.VITE_TORAVEL_STARTGG_HOST ?? "start.gg",
} as const;

function hostOf(url: string): string {
  try {
    return new URL(url).hostname.toLowerCase().replace(/\.$/, "");
  } catch {
    return "";
  }
}

const onHost = (host: string, platform: string) => platform !== "" && (host === platform || host.endsWith("." + platform));

/** "tonamel", "startgg" or null, from the event address's host. */
export function sourceOfUrl(url: string): string | null {
  const host = hostOf(url);
  if (!host) return null;
  if (onHost(host, PLATFORM_HOSTS.tonamel.toLowerCase())) return "tonamel";
  if (onHost(host, PLATFORM_HOSTS.startgg.toLowerCase())) return "startgg";
  return null;
}

const text = (v: unknown): string | null => (typeof v === "string" ? v : null);
const flag = (v: unknown): boolean => v === true;

function field(row: Record<string, unknown>, camel: string, column: string): unknown {
  return row[camel] !== undefined ? row[camel] : row[column];
}

export function eventKindOf(v: unknown): EventKind {
  return v === "tournament" || v === "update" ? v : "meetup";
}

/**
 * One row of the web API, a table or the cache as an event, or null without text id, title, start
 * and address. A row without a source takes its address's platform (and no organiser country).
 */
export function eventFromRow(value: unknown): EventItem | null {
  if (!isPlainObject(value)) return null;
  const id = text(value.id);
  const title = text(value.title);
  const startsAt = text(field(value, "startsAt", "starts_at"));
  const url = text(value.url);
  if (id === null || title === null || startsAt === null || url === null) return null;
  const sourceRaw = field(value, "source", "source");
  // Older cached entries carry no source at all: their address names the platform.
  const hasSource = sourceRaw !== undefined;
  return {
    id,
    title,
    kind: eventKindOf(value.kind),
    startsAt,
    endsAt: text(field(value, "endsAt", "ends_at")),
    online: flag(value.online),
    region: text(value.region),
    venue: text(value.venue),
    fee: text(value.fee),
    deadline: text(value.deadline),
    beginnerOk: flag(field(value, "beginnerOk", "beginner_ok")),
    spectatorOk: flag(field(value, "spectatorOk", "spectator_ok")),
    url,
    note: text(value.note),
    verifiedOn: text(field(value, "verifiedOn", "verified_on")) ?? "",
    country: text(value.country),
    tz: text(value.tz),
    source: hasSource ? text(sourceRaw) : sourceOfUrl(url),
    organizerCountry: hasSource ? text(field(value, "organizerCountry", "organizer_country")) : null,
  };
}

/** The events of a list of rows; rows that are not events are left out. */
export function eventsFromRows(rows: unknown): EventItem[] {
  if (!Array.isArray(rows)) return [];
  const out: EventItem[] = [];
  for (const r of rows) {
    const e = eventFromRow(r);
    if (e) out.push(e);
  }
  return out;
}

type AreaFields = Pick<EventItem, "country" | "online" | "source" | "organizerCountry">;

/** Japan or abroad: by country when there is one; online events by their platform and organiser. */
export function eventArea(e: AreaFields): EventArea {
  if (e.country) return e.country.toUpperCase() === "JP" ? "jp" : "abroad";
  if (!e.online) return "jp";
  return e.source === "tonamel" || e.organizerCountry === "Japan" ? "jp" : "abroad";
}

export function eventFormat(e: Pick<EventItem, "online">): EventFormat {
  return e.online ? "online" : "offline";
}

export function passesFilters(e: AreaFields, area: AreaSetting, format: FormatSetting): boolean {
  return (area === "all" || eventArea(e) === area) && (format === "all" || eventFormat(e) === format);
}

export function areaSettingOf(v: unknown, lang: string): AreaSetting {
  return v === "jp" || v === "abroad" || v === "all" ? v : lang === "ja" ? "jp" : "all";
}

export function formatSettingOf(v: unknown): FormatSetting {
  return v === "online" || v === "offline" || v === "all" ? v : "all";
}
