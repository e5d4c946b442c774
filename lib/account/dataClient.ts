// Where the account, cloud and telemetry modules get the one data-service client from. The service
// client module fills this in; tests put a scripted client here.
import type { SupabaseClient } from "@supabase/supabase-js";

export interface DataClientSource {
  configured(): boolean;
  client(): Promise<SupabaseClient | null>;
  /** The REST address and public client key, for the exit push that must outlive the page. */
  config(): { url: string; anonKey: string } | null;
}

const unconfigured: DataClientSource = {
  configured: () => false,
  client: async () => null,
  config: () => null,
};

let source: DataClientSource = unconfigured;

export function setDataClientSource(next: DataClientSource | null): void {
  source = next ?? unconfigured;
}

export function serviceConfigured(): boolean {
  return source.configured();
}

export function getDataClient(): Promise<SupabaseClient | null> {
  return source.configured() ? source.client() : Promise.resolve(null);
}

export function dataServiceAddress(): { url: string; anonKey: string } | null {
  return source.configured() ? source.config() : null;
}

export const CLOUD_DISABLED = "cloud disabled";
export const NOT_SIGNED_IN = "not signed in";
