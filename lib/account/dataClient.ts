// Where the account, cloud and telemetry modules get the one data-service client from. The service
// client module fills this in; tests put a scripted client here.
import type { SupabaseClient } from "@supabase/supabase-js";
import { dataServiceConfig, getServiceClient, isDataServiceConfigured, setServiceFetch } from "../service/client";
import { installEgressConsole, meteredFetch } from "../telemetry/egressMeter";

export interface DataClientSource {
  configured(): boolean;
  client(): Promise<SupabaseClient | null>;
  /** The REST address and public client key, for the exit push that must outlive the page. */
  config(): { url: string; anonKey: string } | null;
}

let meterInstalled = false;

const serviceModule: DataClientSource = {
  configured: isDataServiceConfigured,
  client: () => {
    if (!meterInstalled) {
      // Every request of the client is counted by the traffic meter when it is on.
      meterInstalled = true;
      installEgressConsole();
      setServiceFetch(meteredFetch);
    }
    return getServiceClient();
  },
  config: dataServiceConfig,
};

let source: DataClientSource = serviceModule;

/** Tests put a scripted client here; null goes back to the service client module. */
export function setDataClientSource(next: DataClientSource | null): void {
  source = next ?? serviceModule;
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
