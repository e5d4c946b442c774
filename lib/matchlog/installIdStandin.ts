// Stand-in for the telemetry module's installation id until it lands: 8 characters from a random
// UUID, kept in "toravel.installId"; "" when storage fails.

import { storeReadText, storeWrite } from "../store/localStore";

const KEY = "toravel.installId";

export function installationId(): string {
  try {
    const have = storeReadText(KEY);
    if (have && /^[0-9a-f]{8}$/i.test(have)) return have;
    const uuid = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto?.randomUUID?.();
    if (!uuid) return "";
    const id = uuid.replace(/-/g, "").slice(0, 8);
    storeWrite(KEY, id);
    return storeReadText(KEY) === id ? id : "";
  } catch {
    return "";
  }
}
