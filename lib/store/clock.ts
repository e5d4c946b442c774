// The store's clock, change stamps and ids: one clock for every stamp.

import { env } from "./environment";

export function nowMs(): number {
  return env.now();
}

/** The 24-character ISO-8601 UTC change stamp of the current moment. */
export function nowStamp(): string {
  return new Date(env.now()).toISOString();
}

export function stampOf(ms: number): string {
  return new Date(ms).toISOString();
}

/** Later of two stamps as text; missing counts as the empty text. */
export function laterStamp(a: string | undefined, b: string | undefined): string {
  const x = a ?? "";
  const y = b ?? "";
  return x >= y ? x : y;
}

export function makeId(kind = "id"): string {
  if (env.randomUUID) {
    try {
      return `${kind}-${env.randomUUID()}`;
    } catch {
      // fall through to the time-based form
    }
  }
  const rand = Math.random().toString(36).split(".")[1] ?? "";
  return `${kind}-${env.now().toString(36)}-${rand.slice(0, 6)}`;
}
