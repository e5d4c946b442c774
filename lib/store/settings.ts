// The settings object: its synced part and the device-local fields, the last route and matchup, and
// the recent opponents with their fold across copies.

import { canonicalJson } from "./canonicalJson";
import { laterStamp, nowStamp } from "./clock";
import { env } from "./environment";
import { BOOKKEEPING_FIELDS, DEVICE_LOCAL_FIELDS, K } from "./keys";
import { isPlainObject, readList, readObject } from "./reads";
import type { AppSettings, JsonObject } from "./storeTypes";
import { writeJson } from "./writes";

const deviceLocal = new Set(DEVICE_LOCAL_FIELDS);
const bookkeeping = new Set(BOOKKEEPING_FIELDS);

export function isDeviceLocalField(field: string): boolean {
  return deviceLocal.has(field);
}

export function withoutDeviceLocal(settings: JsonObject): JsonObject {
  const out: JsonObject = {};
  for (const [k, v] of Object.entries(settings)) if (!deviceLocal.has(k)) out[k] = v;
  return out;
}

export function syncedPart(settings: JsonObject): JsonObject {
  const out: JsonObject = {};
  for (const [k, v] of Object.entries(settings)) if (!deviceLocal.has(k) && !bookkeeping.has(k)) out[k] = v;
  return out;
}

export function readSettings(): AppSettings {
  return readObject<AppSettings>(K.settings);
}

/**
 * Changes the given fields. A change of the synced part moves settingsUpdatedAt to now, or, with
 * `changedAt`, to that stamp: a change taken over from another window keeps the time it was made
 * there (never going back before the settings' own), so it does not look newer than a change the
 * other window made after it.
 */
export function patchSettings(partial: Partial<AppSettings>, opts: { changedAt?: string } = {}): void {
  const old = readSettings();
  const next: AppSettings = { ...old, ...partial };
  if (canonicalJson(syncedPart(next)) !== canonicalJson(syncedPart(old)))
    next.settingsUpdatedAt = opts.changedAt ? laterStamp(old.settingsUpdatedAt, opts.changedAt) : nowStamp();
  writeJson(K.settings, next);
}

export function recordLastRoute(path: string): void {
  patchSettings({ lastRoute: { path, ts: env.now() } });
}

export function recordLastMatchup(arg: { id?: string; your?: string; opp?: string; [k: string]: unknown }): void {
  if (!arg || !(arg.id || (arg.your && arg.opp))) return;
  const now = env.now();
  const patch: Partial<AppSettings> = { lastMatchup: { ...arg, ts: now } };
  if (arg.opp) {
    const sheet = readList<{ id?: string; characterId?: string }>(K.sheets).find((s) => s && s.id === arg.opp);
    const charId = sheet?.characterId;
    if (charId) {
      const s = readSettings();
      const list = [charId, ...(s.recentOpponents ?? []).filter((c) => c !== charId)].slice(0, 8);
      const oldAt = isPlainObject(s.recentOpponentsAt) ? s.recentOpponentsAt : {};
      const at: Record<string, number> = {};
      for (const id of list) {
        const t = id === charId ? now : oldAt[id];
        if (typeof t === "number") at[id] = t;
      }
      patch.recentOpponents = list;
      patch.recentOpponentsAt = at;
    }
  }
  patchSettings(patch);
}

export function recentOpponentsSignature(settings: JsonObject): string {
  return canonicalJson({ l: settings.recentOpponents ?? [], t: settings.recentOpponentsAt ?? {} });
}

/** Folds two sides' recent opponents: timed ids newest first, then untimed ones, at most 8. */
export function foldRecentOpponents(
  local: JsonObject,
  incoming: JsonObject,
): { recentOpponents: string[]; recentOpponentsAt: Record<string, number> } {
  const times = new Map<string, number>();
  const untimed: string[] = [];
  const order: string[] = [];
  const walk = (side: JsonObject) => {
    const list = Array.isArray(side.recentOpponents) ? side.recentOpponents : [];
    const at = isPlainObject(side.recentOpponentsAt) ? side.recentOpponentsAt : {};
    for (const id of list) {
      if (typeof id !== "string") continue;
      const t = at[id];
      if (typeof t === "number" && Number.isFinite(t)) {
        if (!times.has(id)) order.push(id);
        times.set(id, Math.max(times.get(id) ?? -Infinity, t));
      } else if (!untimed.includes(id)) {
        untimed.push(id);
      }
    }
  };
  walk(incoming);
  walk(local);
  const timed = order.slice().sort((a, b) => times.get(b)! - times.get(a)!);
  const list = [...timed, ...untimed.filter((id) => !times.has(id))].slice(0, 8);
  const at: Record<string, number> = {};
  for (const id of list) if (times.has(id)) at[id] = times.get(id)!;
  return { recentOpponents: list, recentOpponentsAt: at };
}

export function mergeRecentOpponents(incoming: JsonObject): boolean {
  const local = readSettings();
  const folded = foldRecentOpponents(local, incoming ?? {});
  if (recentOpponentsSignature(folded) === recentOpponentsSignature(local)) return false;
  writeJson(K.settings, { ...local, ...folded });
  return true;
}
