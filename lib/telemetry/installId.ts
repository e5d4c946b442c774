// The installation id ties usage events, the ping and the reports of one installation together.
import { localGet, localSet } from "../store/storageKeys";
import { storeEnvironment } from "../store/localStore";

const KEY = "toravel.installId";

/** 8 characters, the same for the life of the web view's storage; "" when storage fails. */
export function getInstallId(): string {
  const storage = storeEnvironment().storage;
  if (!storage) return "";
  try {
    const have = storage.getItem(KEY);
    if (have) return have;
  } catch {
    return "";
  }
  const uuid = storeEnvironment().randomUUID?.();
  const id = (uuid ?? String(Math.random()).replace(/^0\./, "")).slice(0, 8);
  if (!localSet(KEY, id)) return "";
  return localGet(KEY) === id ? id : "";
}
