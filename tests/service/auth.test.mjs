// Sign-in through the gateway with the real client: the proof-key flow with the scripted
// provider, token expiry and refresh, anonymous users and identity linking with its conflict.
import { after, before, describe, test } from "node:test";
import assert from "node:assert/strict";
import { createHash, randomBytes } from "node:crypto";
import { startService } from "./harness.mjs";
import { followSignIn, raw, signedInPage } from "./helpers.mjs";
import { pageClient } from "./clientModule.mjs";
import { signJwt } from "./jwt.mjs";

let svc;
before(async () => {
  svc = await startService();
});
after(async () => {
  await svc?.stop();
});

const LISTENER = "http://127.0.0.1:47123/";

async function oauthSignIn(client, provider = "google", redirectTo = LISTENER) {
  const { data, error } = await client.auth.signInWithOAuth({ provider, options: { redirectTo, skipBrowserRedirect: true } });
  assert.equal(error, null);
  return followSignIn(data.url);
}

describe("the proof-key sign-in", () => {
  test("returns a code to the listener that the same client exchanges for a session", async () => {
    const { client } = await pageClient(svc);
    svc.idp.next({ provider: "google", subject: "g-100", email: "g100@test" });
    const back = await oauthSignIn(client);
    assert.equal(back.origin + back.pathname, LISTENER);
    const code = back.searchParams.get("code");
    assert.ok(code);
    const { data, error } = await client.auth.exchangeCodeForSession(code);
    assert.equal(error, null);
    assert.equal(data.user.email, "g100@test");
    assert.equal(data.user.is_anonymous, false);
    assert.deepEqual(data.user.identities.map((i) => i.provider), ["google"]);
    const again = await client.auth.exchangeCodeForSession(code);
    assert.ok(again.error, "a code works once");
  });

  test("the same provider identity signs in to the same user the next time", async () => {
    const ids = [];
    for (let i = 0; i < 2; i++) {
      const { client } = await pageClient(svc);
      svc.idp.next({ provider: "discord", subject: "d-7", email: "d7@test" });
      const back = await oauthSignIn(client, "discord");
      const { data } = await client.auth.exchangeCodeForSession(back.searchParams.get("code"));
      ids.push(data.user.id);
    }
    assert.equal(ids[0], ids[1]);
  });

  test("a code exchanged with another verifier, or an unknown code, gives no session", async () => {
    const verifier = randomBytes(32).toString("base64url");
    const challenge = createHash("sha256").update(verifier).digest("base64url");
    const start = await fetch(`${svc.url}/auth/v1/authorize?provider=google&redirect_to=${encodeURIComponent(LISTENER)}&code_challenge=${challenge}&code_challenge_method=s256`, { redirect: "manual" });
    const back = await followSignIn(start.headers.get("location"));
    const code = back.searchParams.get("code");
    const wrong = await raw(svc, "POST", "/auth/v1/token?grant_type=pkce", { body: { auth_code: code, code_verifier: "x".repeat(43) } });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.body.code, "bad_code_verifier");
    const unknown = await raw(svc, "POST", "/auth/v1/token?grant_type=pkce", { body: { auth_code: "nope", code_verifier: verifier } });
    assert.equal(unknown.status, 404);
    const right = await raw(svc, "POST", "/auth/v1/token?grant_type=pkce", { body: { auth_code: code, code_verifier: verifier } });
    assert.equal(right.status, 200);
    assert.ok(right.body.access_token && right.body.refresh_token);
  });

  test("a code older than five minutes is refused", async () => {
    const { client } = await pageClient(svc);
    const back = await oauthSignIn(client);
    svc.faults.advanceClock(5 * 60 * 1000 + 1);
    try {
      const { error } = await client.auth.exchangeCodeForSession(back.searchParams.get("code"));
      assert.ok(error);
    } finally {
      svc.faults.reset();
    }
  });

  test("refuses the flows that would put tokens in an address or skip the proof key", async () => {
    const cases = [
      ["no challenge", "provider=google"],
      ["plain challenge", "provider=google&code_challenge=abc&code_challenge_method=plain"],
      ["unknown provider", "provider=github&code_challenge=abc&code_challenge_method=s256"],
    ];
    for (const [name, query] of cases) {
      const res = await raw(svc, "GET", `/auth/v1/authorize?${query}`);
      assert.equal(res.status, 400, name);
    }
  });

  test("sends the browser back only to this machine or a listed origin", async () => {
    const { client } = await pageClient(svc);
    const back = await oauthSignIn(client, "google", "https://evil.example/steal");
    assert.equal(back.origin, svc.url, "an unlisted address falls back to the site");
  });

  test("a provider error comes back in the address with its description", async () => {
    const { client } = await pageClient(svc);
    svc.idp.next({ provider: "google", error: "access_denied", description: "The user cancelled" });
    const back = await oauthSignIn(client);
    assert.equal(back.searchParams.get("code"), null);
    assert.equal(back.searchParams.get("error"), "access_denied");
    assert.equal(back.searchParams.get("error_description"), "The user cancelled");
  });
});

describe("tokens", () => {
  test("an expired access token is refused and a refresh gives a working one", async () => {
    const a = await signedInPage(svc, "expiry@test");
    assert.equal((await a.client.from("backups").select("user_id")).error, null);
    svc.faults.advanceClock(3601 * 1000);
    try {
      const refused = await raw(svc, "GET", "/rest/v1/backups", { token: a.token });
      assert.equal(refused.status, 401);
      assert.equal(refused.body.code, "PGRST303");
      assert.equal(a.mod.classifyServiceError(refused.body), "auth");
      const viaClient = await a.client.from("backups").select("user_id");
      assert.equal(viaClient.error?.code, "PGRST303");
      const { data, error } = await a.client.auth.refreshSession();
      assert.equal(error, null);
      assert.notEqual(data.session.access_token, a.token);
      assert.equal((await a.client.from("backups").select("user_id")).error, null);
      const reuse = await raw(svc, "POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: a.session.refresh_token } });
      assert.equal(reuse.status, 400);
      assert.equal(reuse.body.code, "refresh_token_already_used");
    } finally {
      svc.faults.reset();
    }
  });

  test("tokens not signed by this service are refused", async () => {
    const a = await signedInPage(svc, "forger@test");
    const [head, body] = a.token.split(".");
    const claims = JSON.parse(Buffer.from(body, "base64url").toString());
    const forged = `${head}.${Buffer.from(JSON.stringify({ ...claims, role: "service_role" })).toString("base64url")}.${a.token.split(".")[2]}`;
    const cases = [
      ["altered claims", { token: forged }],
      ["garbage", { token: "not-a-token" }],
      ["no client key", { token: a.token, apikey: null }],
      ["a client key of another service", { token: a.token, apikey: svc.anonKey.slice(0, -4) + "AAAA" }],
    ];
    for (const [name, opts] of cases) {
      const res = await raw(svc, "GET", "/rest/v1/backups", opts);
      assert.equal(res.status, 401, name);
    }
  });

  test("after sign-out the session can neither be renewed nor read", async () => {
    const a = await signedInPage(svc, "signout@test");
    const { error } = await a.client.auth.signOut();
    assert.equal(error, null);
    const refresh = await raw(svc, "POST", "/auth/v1/token?grant_type=refresh_token", { body: { refresh_token: a.session.refresh_token } });
    assert.equal(refresh.status, 400);
    const user = await raw(svc, "GET", "/auth/v1/user", { token: a.token });
    assert.equal(user.status, 403);
    assert.equal((await a.client.auth.getSession()).data.session, null);
  });

  test("a token without an expiry is refused, even signed with the service's secret", async () => {
    const a = await signedInPage(svc, "noexp@test");
    const claims = JSON.parse(Buffer.from(a.token.split(".")[1], "base64url").toString());
    delete claims.exp;
    const token = signJwt(claims, svc.jwtSecret);
    const rest = await raw(svc, "GET", "/rest/v1/backups", { token });
    assert.deepEqual([rest.status, rest.body.code], [401, "PGRST301"]);
    const user = await raw(svc, "GET", "/auth/v1/user", { token });
    assert.equal(user.status, 403);
    const key = signJwt({ iss: "toravel-test", role: "anon" }, svc.jwtSecret);
    assert.equal((await raw(svc, "GET", "/rest/v1/rpc/community_notes_total", { apikey: key })).status, 401, "a client key without expiry");
  });

  test("after a global sign-out every session's access token is refused at once; a local one ends only its own", async () => {
    const a = await signedInPage(svc, "global-out@test");
    const other = await svc.users.signIn(a.user.id);
    const third = await svc.users.signIn(a.user.id);
    const local = await raw(svc, "POST", "/auth/v1/logout?scope=local", { token: third.access_token });
    assert.equal(local.status, 204);
    const cases = [
      [a.token, 200, "the page's session stands"],
      [other.access_token, 200, "another session stands"],
      [third.access_token, 401, "the session signed out locally"],
    ];
    for (const [token, status, what] of cases) assert.equal((await raw(svc, "GET", "/rest/v1/backups", { token })).status, status, what);
    assert.equal((await a.client.auth.signOut()).error, null);
    for (const token of [a.token, other.access_token]) {
      const res = await raw(svc, "GET", "/rest/v1/backups", { token });
      assert.deepEqual([res.status, res.body.code], [401, "PGRST301"]);
      const write = await raw(svc, "POST", "/rest/v1/backups", { token, body: { user_id: a.user.id, data: {} } });
      assert.equal(write.status, 401);
    }
    assert.equal((await svc.query("SELECT count(*)::int AS n FROM backups WHERE user_id = $1", [a.user.id])).rows[0].n, 0);
  });

  test("an e-mail change is only asked for: the address in use and the password sign-in stay", async () => {
    const a = await signedInPage(svc, "mail-old@test");
    const { data, error } = await a.client.auth.updateUser({ email: "mail-new@test" });
    assert.equal(error, null);
    assert.deepEqual([data.user.email, data.user.new_email], ["mail-old@test", "mail-new@test"]);
    const { rows } = await svc.query("SELECT email FROM auth.users WHERE id = $1", [a.user.id]);
    assert.deepEqual(rows, [{ email: "mail-old@test" }]);
    const viaNew = await raw(svc, "POST", "/auth/v1/token?grant_type=password", { body: { email: "mail-new@test", password: "pw-mail-old@test" } });
    assert.equal(viaNew.status, 400);
    const viaOld = await raw(svc, "POST", "/auth/v1/token?grant_type=password", { body: { email: "mail-old@test", password: "pw-mail-old@test" } });
    assert.equal(viaOld.status, 200);
  });

  test("the user record can be read and updated by its owner", async () => {
    const a = await signedInPage(svc, "profile@test");
    const { data, error } = await a.client.auth.updateUser({ data: { lang: "ko" } });
    assert.equal(error, null);
    assert.equal(data.user.user_metadata.lang, "ko");
    const read = await a.client.auth.getUser();
    assert.equal(read.data.user.id, a.user.id);
  });
});

describe("anonymous users and identity linking", () => {
  test("an anonymous user keeps its id and rows when it links a provider identity", async () => {
    const { client } = await pageClient(svc);
    const anon = await client.auth.signInAnonymously();
    assert.equal(anon.error, null);
    const id = anon.data.user.id;
    assert.equal(anon.data.user.is_anonymous, true);
    const saved = await client.from("backups").upsert({ user_id: id, data: { mine: true } }, { onConflict: "user_id" });
    assert.equal(saved.error, null);

    svc.idp.next({ provider: "google", subject: "g-link-1", email: "linked@test" });
    const link = await client.auth.linkIdentity({ provider: "google", options: { redirectTo: LISTENER, skipBrowserRedirect: true } });
    assert.equal(link.error, null);
    const back = await followSignIn(link.data.url);
    const { data, error } = await client.auth.exchangeCodeForSession(back.searchParams.get("code"));
    assert.equal(error, null);
    assert.equal(data.user.id, id);
    assert.equal(data.user.is_anonymous, false);
    assert.equal(data.user.email, "linked@test");
    const row = await client.from("backups").select("data").maybeSingle();
    assert.deepEqual(row.data, { data: { mine: true } });
  });

  test("linking an identity that belongs to another user comes back as the already-linked error", async () => {
    await svc.users.create({ email: "owner@test", identities: [{ provider: "google", subject: "g-taken" }] });
    const { client } = await pageClient(svc);
    const anon = await client.auth.signInAnonymously();
    svc.idp.next({ provider: "google", subject: "g-taken", email: "owner@test" });
    const link = await client.auth.linkIdentity({ provider: "google", options: { redirectTo: LISTENER, skipBrowserRedirect: true } });
    const back = await followSignIn(link.data.url);
    assert.equal(back.searchParams.get("code"), null);
    assert.equal(back.searchParams.get("error_code"), "identity_already_exists");
    assert.match(back.searchParams.get("error_description"), /already.*linked/i);
    const user = await svc.users.get(anon.data.user.id);
    assert.equal(user.is_anonymous, true, "the anonymous user is left as it was");
  });

  test("linking needs a signed-in user", async () => {
    const res = await raw(svc, "GET", "/auth/v1/user/identities/authorize?provider=google&code_challenge=abc&code_challenge_method=s256&skip_http_redirect=true");
    assert.equal(res.status, 401);
  });
});
