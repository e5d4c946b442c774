// Shared pieces of the data-service benchmarks: a signed-in page client on the benchmark's
// service and the median of timed rounds.
import type { SupabaseClient } from "@supabase/supabase-js";
import { getServiceClient, resetServiceClientForTests, SERVICE_OVERRIDE_KEY } from "../../lib/service/client";

/** What bench/service/run.mjs hands to main(). */
export interface BenchService {
  url: string;
  anonKey: string;
  faults: { latency(ms: number): void; reset(): void };
}

export interface BenchContext {
  service: BenchService;
}

function memoryStorage(entries: Record<string, string>): Storage {
  const m = new Map(Object.entries(entries));
  return {
    getItem: (k: string) => m.get(k) ?? null,
    setItem: (k: string, v: string) => void m.set(k, String(v)),
    removeItem: (k: string) => void m.delete(k),
    clear: () => m.clear(),
    key: (i: number) => [...m.keys()][i] ?? null,
    get length() {
      return m.size;
    },
  } as Storage;
}

/** The pages' one client pointed at the service and signed in as a fresh user. */
export async function signedInClient(service: BenchService, email: string): Promise<{ client: SupabaseClient; userId: string }> {
  resetServiceClientForTests();
  (globalThis as { localStorage?: Storage }).localStorage = memoryStorage({
    [SERVICE_OVERRIDE_KEY]: JSON.stringify({ url: service.url, anonKey: service.anonKey }),
  });
  try {
    const client = await getServiceClient();
    if (!client) throw new Error("the data service is not configured");
    const password = "bench-" + email;
    const signUp = await client.auth.signUp({ email, password });
    if (signUp.error || !signUp.data.user) throw signUp.error ?? new Error("no user");
    return { client, userId: signUp.data.user.id };
  } finally {
    delete (globalThis as { localStorage?: Storage }).localStorage;
  }
}

export function median(xs: number[]): number {
  const s = xs.slice().sort((a, b) => a - b);
  const m = s.length >> 1;
  return s.length % 2 ? s[m] : (s[m - 1] + s[m]) / 2;
}

/** One line of a benchmark table: label, median ms, ratio to the baseline. */
export function row(label: string, ms: number, base: number): string {
  const ratio = ms === base ? "   1.0x (baseline)" : `${(ms / base).toFixed(1).padStart(6)}x`;
  return `  ${label.padEnd(40)} ${ms.toFixed(2).padStart(9)} ms ${ratio}`;
}
