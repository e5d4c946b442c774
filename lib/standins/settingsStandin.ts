// Stand-in for the local store's settings object until lib/store lands: the same
// key, a shallow-merge patch and change notification, nothing more.
export type SettingsObject = Record<string, unknown>;

const SETTINGS_KEY = "toravel.settings.v1";
type Listener = () => void;
const listeners = new Set<Listener>();

function storage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

export function readSettings(): SettingsObject {
  try {
    const raw = storage()?.getItem(SETTINGS_KEY);
    if (!raw) return {};
    const parsed: unknown = JSON.parse(raw);
    return parsed && typeof parsed === "object" && !Array.isArray(parsed) ? (parsed as SettingsObject) : {};
  } catch {
    return {};
  }
}

export function patchSettings(patch: SettingsObject): void {
  const next = { ...readSettings(), ...patch };
  try {
    storage()?.setItem(SETTINGS_KEY, JSON.stringify(next));
  } catch {
    // quota or private mode: the change lives only until reload
  }
  for (const l of [...listeners]) l();
}

export function subscribeSettings(listener: Listener): () => void {
  listeners.add(listener);
  return () => {
    listeners.delete(listener);
  };
}

if (typeof window !== "undefined") {
  // Another tab of the same origin changed the settings.
  window.addEventListener("storage", (e) => {
    if (e.key === SETTINGS_KEY || e.key === null) for (const l of [...listeners]) l();
  });
}
