// Sign-in with Google or Discord, the desktop callback through the one-shot loopback listener, the web
// redirect, sign-out, account deletion, and a small synchronous view of the sign-in for other modules.
import type { Session, SupabaseClient, User } from "@supabase/supabase-js";
import { isDesktopShell, openUrl, startOauthServer } from "../bridge/backendBridge";
import { sharedSessionStorage } from "../bridge/sharedStore";
import { serviceAuthStorageKey } from "../service/client";
import { nowMs, readSettings } from "../store/localStore";
import { lookupText, type Lang } from "../texts/texts";
import { trackEvent, trackOnce } from "../telemetry/analytics";
import { clearTransfer, readOwner, readTransfer, startTransfer } from "./accountBook";
import { CLOUD_DISABLED, getDataClient, serviceConfigured } from "./dataClient";
import { localGet, localRemove, localSet, sessionGet, sessionRemove, sessionSet } from "../store/storageKeys";
import { errorText } from "../bridge/errorText";

export { serviceConfigured, getDataClient } from "./dataClient";

export type Provider = "google" | "discord";
export const PROVIDER_NAMES: Record<Provider, string> = { google: "Google", discord: "Discord" };

export const LAST_AUTH_KEY = "toravel.lastAuthKey";
export const SIGNED_IN_NOTIFIED_KEY = "toravel.signedInNotified";
export const OAUTH_PROVIDER_KEY = "toravel.oauthProvider";
export const LINK_RETRIED_KEY = "toravel.linkRetried";
// When this tab began its sign-in: a link-conflict detour is only taken for a sign-in of our own.
const OAUTH_STARTED_KEY = "toravel.oauthStartedAt";

/** The loopback listener waits this long for the browser; later callbacks are not ours. */
export const LISTENER_WINDOW_MS = 180_000;

export const NO_LISTENER_PORT = "ログイン用サーバーを起動できませんでした";
export const NO_CREDENTIALS = "コールバックに認証情報がありませんでした";

const CONFLICT = /already|exists|linked|registered/i;

/** 32 random bytes in base64url: the listener answers only the callback that carries it back. */
function randomState(): string {
  const bytes = new Uint8Array(32);
  globalThis.crypto.getRandomValues(bytes);
  let text = "";
  for (const b of bytes) text += String.fromCharCode(b);
  return btoa(text).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

// ---------------------------------------------------------------- cached sign-in

interface Cached {
  known: boolean;
  accessToken: string | null;
  userId: string | null;
  anonymous: boolean | null;
}
let cache: Cached = { known: false, accessToken: null, userId: null, anonymous: null };
const cacheListeners = new Set<() => void>();

export function isAnonymousUser(user: User | null | undefined): boolean {
  if (!user) return false;
  if ((user as { is_anonymous?: boolean }).is_anonymous === true) return true;
  return false;
}

export function authKeyOf(user: User | null | undefined): string {
  return user ? `${user.id}:${isAnonymousUser(user) ? "anon" : "account"}` : "signed-out";
}

function rememberSignIn(session: Session | null): void {
  const user = session?.user ?? null;
  cache = {
    known: true,
    accessToken: session?.access_token ?? null,
    userId: user?.id ?? null,
    anonymous: user ? isAnonymousUser(user) : null,
  };
  localSet(LAST_AUTH_KEY, authKeyOf(user));
  for (const l of [...cacheListeners]) l();
}

export const cachedUserId = (): string | null => (cache.known ? cache.userId : null);
export const cachedSignedIn = (): boolean | null => (cache.known ? cache.userId !== null : null);
export const cachedIsAnonymous = (): boolean | null => (cache.known ? cache.anonymous : null);
export const cachedAccessToken = (): string | null => cache.accessToken;
export const lastAuthKey = (): string | null => localGet(LAST_AUTH_KEY);

/** Called on every change of the cached sign-in (the hooks of the pages follow it). */
export function subscribeCachedSignIn(listener: () => void): () => void {
  cacheListeners.add(listener);
  return () => cacheListeners.delete(listener);
}

// ---------------------------------------------------------------- per-tab sign-in under way

let providerInMemory: Provider | null = null;
let retriedInMemory = false;
let startedAtInMemory: number | null = null;

function rememberedProvider(): Provider | null {
  if (providerInMemory) return providerInMemory;
  const v = sessionGet(OAUTH_PROVIDER_KEY);
  return v === "google" || v === "discord" ? v : null;
}

function signInBegunHere(): boolean {
  const stored = Number(sessionGet(OAUTH_STARTED_KEY));
  const at = startedAtInMemory ?? (Number.isFinite(stored) && stored > 0 ? stored : null);
  return at !== null && nowMs() - at <= LISTENER_WINDOW_MS;
}

function clearRetryMark(): void {
  retriedInMemory = false;
  sessionRemove(LINK_RETRIED_KEY);
}

/** The sign-in that was begun has finished (or failed); a stray callback later is not ours. */
function endSignInUnderWay(): void {
  startedAtInMemory = null;
  sessionRemove(OAUTH_STARTED_KEY);
}

// ---------------------------------------------------------------- hooks other modules fill in

export type ContributionEraser = (userId: string) => Promise<void>;
let eraseContributions: ContributionEraser = async () => {};
/** The community module deletes an anonymous user's contributions through this. */
export function setContributionEraser(fn: ContributionEraser | null): void {
  eraseContributions = fn ?? (async () => {});
}

export type LinkConflictAsk = () => Promise<boolean>;
let askBeforeErasing: LinkConflictAsk | null = null;
/** The frame registers the question asked before an anonymous user's contributions are deleted. */
export function setLinkConflictAsk(fn: LinkConflictAsk | null): void {
  askBeforeErasing = fn;
}

// ---------------------------------------------------------------- sign-in

async function readSession(client: SupabaseClient): Promise<Session | null> {
  try {
    const { data } = await client.auth.getSession();
    return data.session ?? null;
  } catch {
    return null;
  }
}

function pageLang(): Lang {
  const l = readSettings().lang;
  return l === "en" || l === "ko" ? l : "ja";
}

async function signInWith(provider: Provider): Promise<{ error: string | null }> {
  trackEvent("login_started", { source: provider });
  const client = await getDataClient();
  if (!client) return { error: CLOUD_DISABLED };
  providerInMemory = provider;
  sessionSet(OAUTH_PROVIDER_KEY, provider);
  localRemove(SIGNED_IN_NOTIFIED_KEY);
  const transfer = readTransfer();
  if (transfer && transfer.fromUid !== readOwner()?.u) clearTransfer();

  const session = await readSession(client);
  const anonymous = isAnonymousUser(session?.user);
  startedAtInMemory = nowMs();
  sessionSet(OAUTH_STARTED_KEY, String(startedAtInMemory));
  const request = (redirectTo: string, skipBrowserRedirect: boolean) =>
    anonymous
      ? client.auth.linkIdentity({ provider, options: { redirectTo, skipBrowserRedirect } })
      : client.auth.signInWithOAuth({ provider, options: { redirectTo, skipBrowserRedirect } });

  if (isDesktopShell()) {
    const state = randomState();
    const port = await startOauthServer(pageLang() === "ja" ? "ja" : "en", state);
    if (!port) return { error: NO_LISTENER_PORT };
    // The listener binds 127.0.0.1: "localhost" may resolve to ::1 in the browser and miss it.
    // The provider's answer is added to this address's query, beside the state.
    const { data, error } = await request(`http://127.0.0.1:${port}/?state=${state}`, true);
    if (error) {
      if (anonymous && (await retryAfterLinkConflict(client, error.message))) return { error: null };
      return { error: error.message };
    }
    if (data?.url) await openUrl(data.url);
    return { error: null };
  }
  const { error } = await request(location.origin + "/settings/", false);
  return { error: error ? error.message : null };
}

export const signInWithGoogle = () => signInWith("google");
export const signInWithDiscord = () => signInWith("discord");

/**
 * One detour for an anonymous user whose provider identity already belongs to an account: its data goes
 * to that account (an account transfer), the user is signed out and a plain sign-in starts.
 */
async function retryAfterLinkConflict(client: SupabaseClient, text: string): Promise<boolean> {
  if (!CONFLICT.test(text)) return false;
  if (retriedInMemory || sessionGet(LINK_RETRIED_KEY) === "1") return false;
  // Only for a sign-in this tab began, while its listener could still answer: a stray callback
  // must not be able to delete anything.
  if (!signInBegunHere()) return false;
  const session = await readSession(client);
  const user = session?.user;
  if (!user || !isAnonymousUser(user)) return false;
  const provider = rememberedProvider();
  if (!provider) return false;
  if (!askBeforeErasing || !(await askBeforeErasing().catch(() => false))) return false;
  try {
    await eraseContributions(user.id);
  } catch {
    // the transfer goes ahead; leftovers are the anonymous user's
  }
  startTransfer(user.id);
  try {
    await client.auth.signOut();
  } catch {
    // the new sign-in replaces the session anyway
  }
  rememberSignIn(null);
  retriedInMemory = true;
  sessionSet(LINK_RETRIED_KEY, "1");
  const again = await signInWith(provider);
  return again.error === null;
}

function paramsOf(part: string): URLSearchParams {
  return new URLSearchParams(part);
}

/** The desktop callback: only an authorisation code is accepted, since only it is bound to our proof key. */
export async function handleOAuthCallback(url: string): Promise<{ error: string | null }> {
  try {
    const client = await getDataClient();
    if (!client) return { error: CLOUD_DISABLED };
    const text = String(url);
    const q = text.indexOf("?");
    const query = paramsOf(q >= 0 ? text.slice(q + 1).split("?")[0].split("#")[0] : "");
    const h = text.indexOf("#");
    const fragment = paramsOf(h >= 0 ? text.slice(h + 1).split("#")[0] : "");
    const code = query.get("code");
    if (code) {
      const { error } = await client.auth.exchangeCodeForSession(code);
      if (error) {
        if (await retryAfterLinkConflict(client, error.message)) return { error: null };
        endSignInUnderWay();
        return { error: error.message };
      }
      clearRetryMark();
      endSignInUnderWay();
      rememberSignIn(await readSession(client));
      return { error: null };
    }
    // Tokens in the fragment are not taken: anything that reaches the listener could plant them.
    const description = query.get("error_description") ?? fragment.get("error_description");
    if (description) {
      if (await retryAfterLinkConflict(client, description)) return { error: null };
      return { error: description };
    }
    return { error: NO_CREDENTIALS };
  } catch (e) {
    return { error: errorText(e) };
  }
}

/** The web build comes back to the settings page; an error in the address is reported once. */
export async function checkRedirectError(): Promise<{ error: string | null }> {
  if (isDesktopShell()) return { error: null };
  const client = await getDataClient();
  if (!client) return { error: null };
  const query = new URLSearchParams(location.search);
  const fragment = new URLSearchParams(location.hash.replace(/^#/, ""));
  const description = query.get("error_description") ?? fragment.get("error_description");
  const code = query.get("error_code") ?? fragment.get("error_code");
  if (!description && !code) return { error: null };
  history.replaceState(history.state, "", location.pathname);
  const text = description ?? code ?? "";
  if (await retryAfterLinkConflict(client, text)) return { error: null };
  return { error: text };
}

export async function signOut(): Promise<void> {
  const client = await getDataClient();
  if (client) {
    try {
      await client.auth.signOut();
    } catch {
      // signed out locally regardless
    }
  }
  rememberSignIn(null);
  clearRetryMark();
  endSignInUnderWay();
  providerInMemory = null;
  sessionRemove(OAUTH_PROVIDER_KEY);
}

export async function currentUser(): Promise<User | null> {
  const client = await getDataClient();
  if (!client) return null;
  const session = await readSession(client);
  rememberSignIn(session);
  return session?.user ?? null;
}

/** Follows every sign-in change; the listener gets the user or null. */
export function onAuthChange(listener: (user: User | null) => void): () => void {
  let stop: (() => void) | null = null;
  let stopped = false;
  void getDataClient().then((client) => {
    if (!client || stopped) return;
    const { data } = client.auth.onAuthStateChange((_event, session) => {
      rememberSignIn(session);
      listener(session?.user ?? null);
    });
    stop = () => data.subscription.unsubscribe();
    if (stopped) stop();
  });
  return () => {
    stopped = true;
    stop?.();
  };
}

/** Calls the listener once for each real user newly signed in (the greeting and `login_completed`). */
export function onSignedIn(listener: (user: User) => void): () => void {
  return onAuthChange((user) => {
    if (!user) {
      localRemove(SIGNED_IN_NOTIFIED_KEY);
      return;
    }
    if (isAnonymousUser(user) || localGet(SIGNED_IN_NOTIFIED_KEY) === user.id) return;
    localSet(SIGNED_IN_NOTIFIED_KEY, user.id);
    trackOnce("login_completed", "login_completed", { source: rememberedProvider() ?? "restored" });
    listener(user);
  });
}

// ---------------------------------------------------------------- the other game window (one-app mode)

let trackedUserId: string | null | undefined;

export function trackAuthUser(): () => void {
  let alive = true;
  if (trackedUserId === undefined) {
    void currentUser().then((u) => {
      if (alive && trackedUserId === undefined) trackedUserId = u?.id ?? null;
    });
  }
  const stop = onAuthChange((u) => {
    trackedUserId = u?.id ?? null;
  });
  return () => {
    alive = false;
    stop();
  };
}

function clientStorageKey(client: SupabaseClient): string | null {
  // The client keeps its storage key on a field its types do not declare; read as unknown and checked below.
  const key = (client.auth as unknown as { storageKey?: unknown }).storageKey;
  return typeof key === "string" ? key : serviceAuthStorageKey();
}

export async function followSharedSignIn(key: string): Promise<void> {
  const client = await getDataClient();
  if (!client || key !== clientStorageKey(client)) return;
  let record: { access_token?: unknown; refresh_token?: unknown; user?: { id?: unknown } } | null = null;
  try {
    const raw = await sharedSessionStorage.getItem(key);
    record = raw ? JSON.parse(raw) : null;
  } catch {
    record = null;
  }
  const id = typeof record?.user?.id === "string" ? record.user.id : null;
  if (id !== (trackedUserId ?? null)) {
    trackedUserId = id;
    if (typeof record?.access_token === "string" && typeof record?.refresh_token === "string") {
      await client.auth.setSession({ access_token: record.access_token, refresh_token: record.refresh_token });
    } else {
      await client.auth.signOut({ scope: "local" });
    }
    rememberSignIn(await readSession(client));
    return;
  }
  rememberSignIn(await readSession(client));
}

// ---------------------------------------------------------------- texts and deletion

export function authErrorText(text: string, lang: Lang): string {
  if (CONFLICT.test(text)) return lookupText("cloud.alreadyExists", lang);
  return "⚠ " + lookupText("cloud.signInFailed", lang) + text;
}

export async function deleteOwnAccount(): Promise<{ error: string | null }> {
  const client = await getDataClient();
  if (!client) return { error: CLOUD_DISABLED };
  const { error } = await client.rpc("delete_own_account");
  if (error) return { error: error.message };
  try {
    await client.auth.signOut({ scope: "local" });
  } catch {
    // the account is gone; the local session is dropped below
  }
  rememberSignIn(null);
  return { error: null };
}

/** Tests start each case from a fresh page. */
export function resetAuthForTests(): void {
  cache = { known: false, accessToken: null, userId: null, anonymous: null };
  providerInMemory = null;
  retriedInMemory = false;
  startedAtInMemory = null;
  trackedUserId = undefined;
  askBeforeErasing = null;
  eraseContributions = async () => {};
  cacheListeners.clear();
}

export { serviceConfigured as isServiceConfigured };
