// The event list of the current game: fetched from the maker's web API, else from the data
// service's table, cached in local storage; the area and format settings and the "interested" marks.
import { useSyncExternalStore } from "react";
import { currentGameId } from "../game/gameBuild";
import { getServiceClient } from "../service/client";
import { K } from "../store/keys";
import { patchSettings, readSettings, storeReadText, storeWrite, subscribeStore } from "../store/localStore";
import { attendMarks, toggleAttend } from "../store/records";
import { currentLang } from "../texts/texts";
import { getEvents } from "../webapi/webApi";
import { fetchCutoff, hasEnded } from "./eventDates";
import { areaSettingOf, EVENT_COLUMNS, eventsFromRows, formatSettingOf, type AreaSetting, type EventItem, type FormatSetting } from "./eventItem";

const TABLE_LIMIT = 1000;

async function fromWebApi(version: number | null): Promise<EventItem[] | null> {
  // A Street Fighter 6 answer without the game's header is refused by the client: the table serves.
  const answer = await getEvents({ version, game: currentGameId() });
  return answer.ok ? eventsFromRows(answer.value) : null;
}

async function fromTable(now: number): Promise<EventItem[] | null> {
  const client = await getServiceClient();
  if (!client) return null;
  try {
    const sf6 = currentGameId() === "sf6";
    let q = client.from(sf6 ? "game_events" : "tekken_events").select(EVENT_COLUMNS);
    if (sf6) q = q.eq("game_id", "sf6");
    const { data, error } = await q
      .or(`starts_at.gte."${fetchCutoff(now)}",ends_at.gte."${new Date(now).toISOString()}"`)
      .order("starts_at", { ascending: true })
      .limit(TABLE_LIMIT);
    if (error || !Array.isArray(data)) return null;
    return eventsFromRows(data);
  } catch {
    return null;
  }
}

/** The list from the web API or the table, written to the cache; null when both fail (the cache stays). */
export async function fetchEvents(version: number | null = null, now = Date.now()): Promise<EventItem[] | null> {
  const list = (await fromWebApi(version)) ?? (await fromTable(now));
  if (!list) return null;
  try {
    storeWrite(K.events, JSON.stringify(list));
  } catch {
    // a full storage keeps the old cache
  }
  return list;
}

/** The published version of the list, or null when the service does not say. */
export async function fetchEventsVersion(): Promise<number | null> {
  const client = await getServiceClient();
  if (!client) return null;
  try {
    const sf6 = currentGameId() === "sf6";
    const q = sf6
      ? client.from("game_events_version").select("version").eq("game_id", "sf6")
      : client.from("tekken_events_version").select("version").eq("id", 1);
    const { data, error } = await q.maybeSingle();
    if (error || !data) return null;
    const v = Number((data as { version?: unknown }).version);
    return Number.isFinite(v) ? v : null;
  } catch {
    return null;
  }
}

let cacheMemo: { text: string | null; list: EventItem[] } = { text: null, list: [] };
/** The cached list (entries that are not events dropped). */
export function cachedEvents(): EventItem[] {
  const text = storeReadText(K.events);
  if (text === cacheMemo.text) return cacheMemo.list;
  let list: EventItem[] = [];
  try {
    list = text ? eventsFromRows(JSON.parse(text)) : [];
  } catch {
    list = [];
  }
  cacheMemo = { text, list };
  return list;
}

const startMs = (e: EventItem) => {
  const t = Date.parse(e.startsAt.length === 10 ? e.startsAt + "T00:00:00Z" : e.startsAt);
  return Number.isNaN(t) ? Infinity : t;
};

/** The events that have not ended, by start. */
export function upcoming(list: readonly EventItem[], now: number): EventItem[] {
  return list.filter((e) => !hasEnded(e, now)).sort((a, b) => startMs(a) - startMs(b));
}

export function eventsArea(settings: Record<string, unknown> = readSettings()): AreaSetting {
  return areaSettingOf(settings.eventsArea, currentLang(settings));
}
export function eventsFormat(settings: Record<string, unknown> = readSettings()): FormatSetting {
  return formatSettingOf(settings.eventsFormat);
}
export function setEventsArea(area: AreaSetting): void {
  patchSettings({ eventsArea: area });
}
export function setEventsFormat(format: FormatSetting): void {
  patchSettings({ eventsFormat: format });
}

export function useEventFilters(): { area: AreaSetting; format: FormatSetting } {
  const area = useSyncExternalStore(subscribeStore, () => eventsArea(), () => eventsArea());
  const format = useSyncExternalStore(subscribeStore, () => eventsFormat(), () => eventsFormat());
  return { area, format };
}

let marksMemo: { text: string | null; marks: Record<string, string> } = { text: null, marks: {} };
function currentMarks(): Record<string, string> {
  const text = storeReadText(K.eventAttend);
  if (text !== marksMemo.text) marksMemo = { text, marks: attendMarks() };
  return marksMemo.marks;
}

/** Event ids marked "interested", with the time of marking. */
export function useAttendMarks(): Record<string, string> {
  return useSyncExternalStore(subscribeStore, currentMarks, currentMarks);
}

export { toggleAttend };
