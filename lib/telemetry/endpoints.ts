// Addresses of the maker's web API, the feedback endpoint and the two support links: build settings,
// empty by default (then nothing is posted and feedback is unavailable).
import { buildWebApiBase } from "../webapi/webApi";

export interface TelemetryEndpoints {
  webApiBase: string;
  feedbackUrl: string;
  marshmallowUrl: string;
  xProfileUrl: string;
}

function fromBuild(): TelemetryEndpoints {
  const env = (import.meta as { env?: Record<string, string | undefined> }).env ?? {};
  return {
    webApiBase: buildWebApiBase(),
    feedbackUrl: env.VITE_TORAVEL_FEEDBACK_URL ?? "",
    marshmallowUrl: env.VITE_TORAVEL_MARSHMALLOW_URL ?? "",
    xProfileUrl: env.VITE_TORAVEL_X_URL ?? "",
  };
}

let endpoints: TelemetryEndpoints = fromBuild();

export function telemetryEndpoints(): Readonly<TelemetryEndpoints> {
  return endpoints;
}

/** Tests point the endpoints at a loopback server. */
export function configureTelemetryEndpointsForTests(over: Partial<TelemetryEndpoints> | null): void {
  endpoints = over ? { ...fromBuild(), ...over } : fromBuild();
}

export function webApiUrl(path: string): string | null {
  const base = endpoints.webApiBase.replace(/\/+$/, "");
  return base ? base + path : null;
}
