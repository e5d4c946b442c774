// What the community layer needs from the rest of the pages, in one place so tests can replace it:
// the data-service client, the signed-in user, the language, consent and the sync gate.
import type { SupabaseClient } from "@supabase/supabase-js";
import { getServiceClient, isDataServiceConfigured } from "../service/client";
import { readSettings } from "../store/localStore";
import { currentLang, type Lang } from "../texts/texts";
import { appVersion } from "../releases/appVersion";

export interface CommunityEnv {
  client(): Promise<SupabaseClient | null>;
  configured(): boolean;
  userId(): Promise<string | null>;
  lang(): Lang;
  consent(): boolean;
  /** Local data belongs to the signed-in account (the accounts layer answers; true when it does not say). */
  ownsLocalData(userId: string): boolean;
  demo(): boolean;
  /** The sync state lets community rows be written (the accounts layer answers; true when it does not say). */
  writeAllowed(): boolean;
  /** Tells the callback on every change of the sync state; answers its unsubscribe. */
  onSyncStateChange(cb: () => void): () => void;
  now(): number;
  storage(): Storage | null;
  report(message: string, meta: string): Promise<boolean> | boolean;
  feedbackConfigured(): boolean;
  track(name: string): void;
  version(): string;
  userAgent(): string;
}

async function sessionUser(): Promise<string | null> {
  const c = await getServiceClient();
  if (!c) return null;
  try {
    const { data } = await c.auth.getSession();
    return data.session?.user?.id ?? null;
  } catch {
    return null;
  }
}

const defaults: CommunityEnv = {
  client: getServiceClient,
  configured: isDataServiceConfigured,
  userId: sessionUser,
  lang: () => currentLang(),
  consent: () => readSettings().communityConsentV2 === true,
  ownsLocalData: () => true,
  demo: () => false,
  writeAllowed: () => true,
  onSyncStateChange: () => () => {},
  now: () => Date.now(),
  storage: () => {
    try {
      return (globalThis as { localStorage?: Storage }).localStorage ?? null;
    } catch {
      return null;
    }
  },
  report: () => false,
  feedbackConfigured: () => false,
  track: () => {},
  version: () => appVersion() ?? "",
  userAgent: () => (typeof navigator === "undefined" ? "" : navigator.userAgent),
};

let env: CommunityEnv = { ...defaults };

export const communityEnv = (): CommunityEnv => env;

/** Replaces parts of the environment (the accounts and telemetry layers, tests). */
export function configureCommunity(over: Partial<CommunityEnv>): void {
  env = { ...env, ...over };
}

export function resetCommunityEnvForTests(): void {
  env = { ...defaults };
}

/** Community writes accept only these interface languages. */
export const WRITE_LANGS: readonly Lang[] = ["ja", "en", "ko"];

export function readJsonKey<T>(key: string, fallback: T): T {
  const s = env.storage();
  if (!s) return fallback;
  try {
    const text = s.getItem(key);
    return text ? (JSON.parse(text) as T) : fallback;
  } catch {
    return fallback;
  }
}

/** Stores a value; false when storage refused it (quota) or is missing. */
export function writeJsonKey(key: string, value: unknown): boolean {
  const s = env.storage();
  if (!s) return false;
  try {
    s.setItem(key, JSON.stringify(value));
    return true;
  } catch {
    return false;
  }
}
