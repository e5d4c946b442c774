// A fetch over a folder of the project: the store reads frame-data files as a page would.
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import type { FetchLike } from "../../../lib/framedata/dataSource";

export const REPO = join(import.meta.dirname, "..", "..", "..");

export function folderFetch(dir: string, log: string[] = []): FetchLike {
  return async (url: string) => {
    log.push(url);
    const file = url.replace(/^\/framedata\/[^/]+\//, "");
    try {
      const text = await readFile(join(dir, file), "utf8");
      return { ok: true, json: async () => JSON.parse(text) };
    } catch {
      return { ok: false, json: async () => null };
    }
  };
}

/** A fetch serving an in-memory folder; a value of `Error` makes that file's fetch throw. */
export function memoryFetch(files: Record<string, unknown>, log: string[] = []): FetchLike {
  return async (url: string) => {
    log.push(url);
    const file = url.replace(/^\/framedata\/[^/]+\//, "");
    if (!Object.hasOwn(files, file)) return { ok: false, json: async () => null };
    const v = files[file];
    if (v instanceof Error) throw v;
    if (typeof v === "string") return { ok: true, json: async () => JSON.parse(v) };
    return { ok: true, json: async () => structuredClone(v) };
  };
}
