import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import * as A from "../../../lib/account/authClient";
import { setDataClientSource } from "../../../lib/account/dataClient";
import { editGuard, noteUserGesture, onLoginGateRequest, resetViewOnlyForTests, viewOnlyMode } from "../../../lib/account/viewOnly";
import { K } from "../../../lib/store/keys";
import { MemoryStorage } from "../../../lib/store/memoryStorage";
import * as S from "../../../lib/store/localStore";
import { FakeService } from "../cloud/fakeService";

const alice = { id: "user-alice", email: "a@example.test" };
const anon = { id: "user-anon", is_anonymous: true };

interface Shell {
  commands: [string, Record<string, unknown>][];
  port: number | null;
  shared: Record<string, string>;
}

let clock: { now: number };
let storage: MemoryStorage;
let svc: FakeService;
let shell: Shell | null;
const logs: string[] = [];

function openTab(opts: { desktop?: boolean; href?: string; oneApp?: boolean } = {}) {
  storage = new MemoryStorage();
  clock = { now: Date.parse("2026-03-01T12:00:00.000Z") };
  S.configureStore({ storage, events: new EventTarget(), now: () => clock.now, hasUserAgentData: () => false, randomUUID: () => "abcdef12-0000-4000-8000-000000000000" });
  vi.stubGlobal("sessionStorage", new MemoryStorage());
  A.resetAuthForTests();
  resetViewOnlyForTests();
  svc = new FakeService(() => clock.now);
  svc.install();
  const url = new URL(opts.href ?? "https://toravel.test/settings/");
  const loc = { origin: url.origin, href: url.href, pathname: url.pathname, search: url.search, hash: url.hash, hostname: url.hostname };
  vi.stubGlobal("location", loc);
  vi.stubGlobal("history", { state: null, replaceState: (_s: unknown, _t: string, u: string) => Object.assign(loc, { search: "", hash: "", href: url.origin + u }) });
  shell = null;
  if (opts.desktop) {
    const sh: Shell = { commands: [], port: 43127, shared: {} };
    shell = sh;
    vi.stubGlobal("window", {
      __TORAVEL__: {
        invoke: async (cmd: string, args: Record<string, unknown>) => {
          sh.commands.push([cmd, args]);
          if (cmd === "shared_get") return sh.shared[String(args.key)] ?? null;
          return cmd === "start_oauth_server" ? sh.port : null;
        },
        listen: async () => () => {},
      },
      __TORAVEL_ONE_APP__: opts.oneApp === true,
      addEventListener() {},
      removeEventListener() {},
      dispatchEvent() {
        return true;
      },
    });
  }
}

beforeEach(() => {
  logs.length = 0;
  for (const m of ["log", "warn", "error", "info", "debug"] as const) vi.spyOn(console, m).mockImplementation((...a) => void logs.push(a.map(String).join(" ")));
});
afterEach(() => {
  // No sign-in token ever reaches the console.
  expect(logs.join("\n")).not.toMatch(/at-user|rt-user|access_token/);
  setDataClientSource(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("desktop sign-in", () => {
  it("starts the listener, sends the provider to 127.0.0.1 at its port, and finishes with the code", async () => {
    openTab({ desktop: true });
    svc.codeUsers.set("good-code", alice);
    expect(await A.signInWithGoogle()).toEqual({ error: null });
    expect(shell!.commands[0]).toEqual(["start_oauth_server", { lang: "ja", state: expect.stringMatching(/^[A-Za-z0-9_-]{43}$/) }]);
    const state = String(shell!.commands[0][1].state);
    expect(svc.oauthRequests).toEqual([
      { kind: "signIn", provider: "google", redirectTo: `http://127.0.0.1:43127/?state=${state}`, skipBrowserRedirect: true },
    ]);
    expect(shell!.commands[1]).toEqual(["open_url", { url: "https://idp.test/authorize?provider=google" }]);
    expect(await A.handleOAuthCallback("http://127.0.0.1:43127/?code=good-code")).toEqual({ error: null });
    expect(A.cachedUserId()).toBe(alice.id);
    expect(storage.getItem(A.LAST_AUTH_KEY)).toBe("user-alice:account");
    expect(viewOnlyMode()).toBe(false);
  });

  it("answers a clear error when the listener gives no port", async () => {
    openTab({ desktop: true });
    shell!.port = null;
    expect(await A.signInWithDiscord()).toEqual({ error: "ログイン用サーバーを起動できませんでした" });
  });

  it.each([
    { name: "uses the code when an error description comes with it", url: "http://127.0.0.1:1/?code=good-code&error_description=nope", error: null },
    { name: "refuses tokens in the fragment", url: "http://127.0.0.1:1/#access_token=x&refresh_token=y", error: "コールバックに認証情報がありませんでした" },
    { name: "refuses an access token without a refresh token", url: "http://127.0.0.1:1/#access_token=x", error: "コールバックに認証情報がありませんでした" },
    { name: "passes on the provider's error description", url: "http://127.0.0.1:1/?error=access_denied&error_description=User%20cancelled", error: "User cancelled" },
    { name: "finds an error description in the fragment", url: "http://127.0.0.1:1/#error_description=Bad%20thing", error: "Bad thing" },
    { name: "answers that nothing came with an empty callback", url: "http://127.0.0.1:1/", error: "コールバックに認証情報がありませんでした" },
    { name: "reports a failed code exchange", url: "http://127.0.0.1:1/?code=unknown", error: "invalid flow state, no valid flow state found" },
  ])("callback: $name", async ({ url, error }) => {
    openTab({ desktop: true });
    svc.codeUsers.set("good-code", alice);
    expect(await A.handleOAuthCallback(url)).toEqual({ error });
    expect(svc.calls.filter((c) => c.startsWith("setSession"))).toEqual([]);
  });

  it("answers cloud disabled without a configured service", async () => {
    openTab({ desktop: true });
    setDataClientSource(null);
    expect(await A.signInWithGoogle()).toEqual({ error: "cloud disabled" });
    expect(await A.handleOAuthCallback("http://127.0.0.1:1/?code=x")).toEqual({ error: "cloud disabled" });
    expect(await A.deleteOwnAccount()).toEqual({ error: "cloud disabled" });
  });
});

describe("link conflict of an anonymous user", () => {
  const conflict = "http://127.0.0.1:43127/?error=server_error&error_description=Identity%20is%20already%20linked%20to%20another%20user";

  async function anonymousTabLinking(answer: boolean) {
    openTab({ desktop: true });
    svc.signIn(anon as never);
    storage.setItem(K.contribOwner, JSON.stringify({ u: anon.id, anon: true }));
    const erased: string[] = [];
    const asked = vi.fn(async () => answer);
    A.setContributionEraser(async (id) => void erased.push(id));
    A.setLinkConflictAsk(asked);
    expect(await A.signInWithGoogle()).toEqual({ error: null });
    expect(svc.oauthRequests[0].kind).toBe("link");
    return { erased, asked };
  }

  it("asks, deletes the anonymous contributions, records the transfer, signs out and signs in plainly once", async () => {
    const { erased, asked } = await anonymousTabLinking(true);
    expect(await A.handleOAuthCallback(conflict)).toEqual({ error: null });
    expect(asked).toHaveBeenCalledOnce();
    expect(erased).toEqual([anon.id]);
    expect(JSON.parse(storage.getItem(K.accountTransfer)!)).toEqual({ fromUid: anon.id, startedAt: clock.now });
    expect(svc.calls).toContain("signOut");
    expect(svc.oauthRequests.map((r) => r.kind)).toEqual(["link", "signIn"]);
    // A second conflict is shown, not retried.
    svc.signIn(anon as never);
    const second = await A.handleOAuthCallback(conflict);
    expect(second.error).toMatch(/already linked/);
    expect(A.authErrorText(second.error!, "en")).toBe("⚠ This sign-in method already belongs to another account. Please sign in to that account.");
    expect(svc.oauthRequests).toHaveLength(2);
  });

  it.each([
    { name: "the user declines", prep: async () => void (await anonymousTabLinking(false)) },
    {
      name: "the listener's 180 s have passed",
      prep: async () => {
        await anonymousTabLinking(true);
        clock.now += 180_001;
      },
    },
    {
      name: "no sign-in was begun in this tab",
      prep: async () => {
        openTab({ desktop: true });
        svc.signIn(anon as never);
        A.setLinkConflictAsk(async () => true);
      },
    },
  ])("deletes nothing when $name", async ({ prep }) => {
    await prep();
    const erased: string[] = [];
    A.setContributionEraser(async (id) => void erased.push(id));
    const r = await A.handleOAuthCallback(conflict);
    expect(r.error).toMatch(/already linked/);
    expect(erased).toEqual([]);
    expect(storage.getItem(K.accountTransfer)).toBeNull();
    expect(svc.calls).not.toContain("signOut");
  });
});

describe("web sign-in", () => {
  it("redirects back to the settings page of the site", async () => {
    openTab({ href: "https://toravel.test/characters/" });
    expect(await A.signInWithGoogle()).toEqual({ error: null });
    expect(svc.oauthRequests).toEqual([{ kind: "signIn", provider: "google", redirectTo: "https://toravel.test/settings/", skipBrowserRedirect: false }]);
  });

  it("reports an error in the returned address once and removes it from the address", async () => {
    openTab({ href: "https://toravel.test/settings/?error=access_denied&error_code=otp_expired#error_description=Link%20expired" });
    expect(await A.checkRedirectError()).toEqual({ error: "Link expired" });
    expect(location.search).toBe("");
    expect(await A.checkRedirectError()).toEqual({ error: null });
  });
});

describe("sign-out and deletion", () => {
  it("signs out and forgets the sign-in", async () => {
    openTab();
    svc.signIn(alice as never);
    await A.currentUser();
    expect(A.cachedSignedIn()).toBe(true);
    await A.signOut();
    expect(A.cachedSignedIn()).toBe(false);
    expect(storage.getItem(A.LAST_AUTH_KEY)).toBe("signed-out");
  });

  it("deletes the account through the procedure and signs out; a refusal is passed on", async () => {
    openTab();
    svc.signIn(alice as never);
    svc.rpcError = "permission denied";
    expect(await A.deleteOwnAccount()).toEqual({ error: "permission denied" });
    expect(svc.session).not.toBeNull();
    svc.rpcError = null;
    expect(await A.deleteOwnAccount()).toEqual({ error: null });
    expect(svc.deleted).toEqual([alice.id]);
    expect(A.cachedSignedIn()).toBe(false);
  });
});

describe("view-only mode", () => {
  it.each([
    { name: "off before the first answer when the last sign-in was a real account", key: "u:account", user: undefined, want: false },
    { name: "on before the first answer after an anonymous sign-in", key: "u:anon", user: undefined, want: true },
    { name: "on with nobody signed in", key: null, user: null, want: true },
    { name: "on for an anonymous user", key: null, user: anon, want: true },
    { name: "off for a real account", key: null, user: alice, want: false },
  ])("is $name", async ({ key, user, want }) => {
    openTab();
    if (key) storage.setItem(A.LAST_AUTH_KEY, key);
    if (user !== undefined) {
      svc.signIn(user as never);
      await A.currentUser();
    }
    expect(viewOnlyMode()).toBe(want);
  });

  it("is off without a configured service", () => {
    openTab();
    setDataClientSource(null);
    expect(viewOnlyMode()).toBe(false);
    expect(editGuard()).toBe(false);
  });

  it("refuses every edit but opens the gate only within 1.5 s of a click or key press", async () => {
    openTab();
    await A.currentUser();
    const opened = vi.fn();
    onLoginGateRequest(opened);
    expect(editGuard()).toBe(true);
    expect(opened).not.toHaveBeenCalled();
    noteUserGesture();
    clock.now += 1_499;
    expect(editGuard()).toBe(true);
    expect(opened).toHaveBeenCalledOnce();
    clock.now += 2;
    expect(editGuard()).toBe(true);
    expect(opened).toHaveBeenCalledOnce();
  });
});

describe("the other game window (one-app mode)", () => {
  it("takes over the other window's sign-in and signs out locally when it signs out", async () => {
    openTab({ desktop: true, oneApp: true });
    const stop = A.trackAuthUser();
    await new Promise((r) => setTimeout(r, 0));
    shell!.shared["sb-test-auth-token"] = JSON.stringify({ access_token: "at-x", refresh_token: "rt-x", user: { id: alice.id } });
    await A.followSharedSignIn("some-other-key");
    expect(svc.calls).toEqual([]);
    await A.followSharedSignIn("sb-test-auth-token");
    expect(svc.calls).toEqual(["setSession at-x"]);
    delete shell!.shared["sb-test-auth-token"];
    await A.followSharedSignIn("sb-test-auth-token");
    expect(svc.calls).toEqual(["setSession at-x", "signOut"]);
    stop();
  });
});
