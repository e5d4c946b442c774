// /auth/v1: the part of the sign-in service protocol the client speaks. Users and identities live
// in the database (auth.users, auth.identities) so that rows cascade with their user; sign-in
// flows, codes and refresh tokens live in memory for the life of the gateway. A scripted test
// identity provider stands in for Google and Discord.
import { createHash, randomBytes, randomUUID, scryptSync, timingSafeEqual } from "node:crypto";
import { signJwt, verifyJwt } from "./jwt.mjs";

export const PROVIDERS = ["google", "discord"];
const CODE_TTL_MS = 5 * 60 * 1000;

export class AuthError extends Error {
  constructor(status, code, message) {
    super(message);
    this.status = status;
    this.body = { code, message, msg: message };
  }
}

const b64urlSha256 = (text) => createHash("sha256").update(text).digest("base64url");

function hashPassword(password) {
  const salt = randomBytes(16).toString("hex");
  return `scrypt:${salt}:${scryptSync(password, salt, 32).toString("hex")}`;
}

function passwordMatches(stored, password) {
  const [kind, salt, hex] = String(stored ?? "").split(":");
  if (kind !== "scrypt" || !salt || !hex) return false;
  const want = Buffer.from(hex, "hex");
  const got = scryptSync(password, salt, want.length);
  return timingSafeEqual(want, got);
}

function isLoopbackUrl(u) {
  return (u.protocol === "http:" || u.protocol === "https:") && ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname);
}

export function createAuth({ adminPool, jwtSecret, baseUrl, now, accessTokenTtl = 3600, redirectOrigins = [], anonymousSignIns = true }) {
  const flows = new Map(); // flow id → { kind, provider, redirectTo, challenge, userId? }
  const codes = new Map(); // code → { userId, challenge, expiresAt, provider }
  const sessions = new Map(); // session id → { userId }
  const pendingEmails = new Map(); // user id → { email, at }: asked for, never confirmed (no mail is sent)
  const refreshTokens = new Map(); // token → { sessionId, userId, revoked }
  const idpQueue = [];
  const allowedOrigins = new Set(redirectOrigins);
  const siteUrl = baseUrl + "/";

  const nowSec = () => Math.floor(now() / 1000);

  /** Where the provider may send the browser back to: loopback or a listed origin, else the site. */
  function safeRedirect(text) {
    if (!text) return siteUrl;
    try {
      const u = new URL(text);
      if (isLoopbackUrl(u) || allowedOrigins.has(u.origin)) return u.toString();
    } catch {
      // falls through
    }
    return siteUrl;
  }

  async function loadUser(id) {
    const { rows } = await adminPool.query("SELECT * FROM auth.users WHERE id = $1", [id]);
    if (!rows.length) return null;
    const ids = await adminPool.query("SELECT * FROM auth.identities WHERE user_id = $1 ORDER BY created_at, id", [id]);
    return { row: rows[0], identities: ids.rows };
  }

  function userJson({ row, identities }) {
    const providers = identities.map((i) => i.provider);
    const iso = (t) => (t ? new Date(t).toISOString() : undefined);
    const pending = pendingEmails.get(row.id);
    return {
      ...(pending ? { new_email: pending.email, email_change_sent_at: iso(pending.at) } : {}),
      id: row.id,
      aud: "authenticated",
      role: "authenticated",
      email: row.email ?? "",
      phone: "",
      email_confirmed_at: row.email ? iso(row.created_at) : undefined,
      confirmed_at: row.email ? iso(row.created_at) : undefined,
      last_sign_in_at: iso(row.last_sign_in_at),
      app_metadata: { provider: providers[0] ?? (row.is_anonymous ? "anonymous" : "email"), providers: [...new Set(providers)] },
      user_metadata: row.raw_user_meta_data ?? {},
      identities: identities.map((i) => ({
        identity_id: i.id,
        id: i.provider_id,
        user_id: i.user_id,
        identity_data: i.identity_data,
        provider: i.provider,
        email: i.email ?? undefined,
        last_sign_in_at: iso(i.last_sign_in_at),
        created_at: iso(i.created_at),
        updated_at: iso(i.updated_at),
      })),
      created_at: iso(row.created_at),
      updated_at: iso(row.updated_at),
      is_anonymous: row.is_anonymous,
    };
  }

  async function issueSession(userId, method, existingSessionId = null) {
    const loaded = await loadUser(userId);
    if (!loaded) throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    const sessionId = existingSessionId ?? randomUUID();
    if (!existingSessionId) sessions.set(sessionId, { userId });
    const user = userJson(loaded);
    const iat = nowSec();
    const exp = iat + accessTokenTtl;
    const claims = {
      aud: "authenticated",
      exp,
      iat,
      iss: baseUrl + "/auth/v1",
      sub: userId,
      email: user.email,
      phone: "",
      app_metadata: user.app_metadata,
      user_metadata: user.user_metadata,
      role: "authenticated",
      aal: "aal1",
      amr: [{ method, timestamp: iat }],
      session_id: sessionId,
      is_anonymous: loaded.row.is_anonymous,
    };
    const refresh = randomBytes(24).toString("base64url");
    refreshTokens.set(refresh, { sessionId, userId, revoked: false });
    return {
      access_token: signJwt(claims, jwtSecret),
      token_type: "bearer",
      expires_in: accessTokenTtl,
      expires_at: exp,
      refresh_token: refresh,
      user,
    };
  }

  async function createUser({ email = null, password = null, anonymous = false, identities = [], metadata = {} } = {}) {
    const client = await adminPool.connect();
    try {
      await client.query("BEGIN");
      const { rows } = await client.query(
        "INSERT INTO auth.users (email, is_anonymous, encrypted_password, raw_user_meta_data) VALUES ($1, $2, $3, $4) RETURNING id",
        [email, anonymous, password ? hashPassword(password) : null, metadata],
      );
      const id = rows[0].id;
      for (const idn of identities) {
        await client.query("INSERT INTO auth.identities (user_id, provider, provider_id, identity_data, email) VALUES ($1, $2, $3, $4, $5)", [
          id,
          idn.provider,
          idn.subject,
          { sub: idn.subject, email: idn.email ?? email, name: idn.name ?? null },
          idn.email ?? email,
        ]);
      }
      await client.query("COMMIT");
      return id;
    } catch (e) {
      await client.query("ROLLBACK").catch(() => {});
      throw e;
    } finally {
      client.release();
    }
  }

  function claimsOf(headers) {
    const m = /^Bearer (.+)$/i.exec(headers.authorization ?? "");
    if (!m) throw new AuthError(401, "no_authorization", "This endpoint requires a Bearer token");
    const v = verifyJwt(m[1], jwtSecret, nowSec());
    if (v.error === "expired") throw new AuthError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token has invalid claims: token is expired");
    if (v.error || !v.claims.sub) throw new AuthError(403, "bad_jwt", "invalid JWT: unable to parse or verify signature");
    return v.claims;
  }

  async function currentUser(headers) {
    const claims = claimsOf(headers);
    if (claims.session_id && !sessions.has(claims.session_id)) {
      throw new AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    }
    const loaded = await loadUser(claims.sub);
    if (!loaded) throw new AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    return { claims, loaded };
  }

  function startFlow(kind, params, userId = null) {
    const provider = params.get("provider");
    if (!PROVIDERS.includes(provider ?? "")) throw new AuthError(400, "validation_failed", "Unsupported provider: provider is not enabled");
    const challenge = params.get("code_challenge");
    const method = (params.get("code_challenge_method") ?? "").toLowerCase();
    // Only the proof-key flow: tokens never travel in an address.
    if (!challenge || method !== "s256") throw new AuthError(400, "validation_failed", "PKCE flow with code_challenge_method s256 is required");
    const id = randomBytes(16).toString("hex");
    flows.set(id, { kind, provider, redirectTo: safeRedirect(params.get("redirect_to")), challenge, userId, createdAt: now() });
    return `${baseUrl}/auth/v1/test-idp/authorize?flow=${id}`;
  }

  function backTo(redirectTo, params) {
    const u = new URL(redirectTo);
    for (const [k, v] of Object.entries(params)) u.searchParams.set(k, v);
    return u.toString();
  }

  /** The scripted provider answers: sign the identity in (or link it) and send the browser back. */
  async function completeFlow(flowId) {
    const flow = flows.get(flowId ?? "");
    if (!flow) throw new AuthError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
    flows.delete(flowId);
    const idx = idpQueue.findIndex((o) => !o.provider || o.provider === flow.provider);
    const outcome = idx >= 0 ? idpQueue.splice(idx, 1)[0] : { subject: `${flow.provider}-default-user`, email: `user@${flow.provider}.test` };
    if (outcome.error) {
      return backTo(flow.redirectTo, {
        error: outcome.error,
        error_code: outcome.errorCode ?? outcome.error,
        error_description: outcome.description ?? outcome.error,
      });
    }
    const found = await adminPool.query("SELECT user_id FROM auth.identities WHERE provider = $1 AND provider_id = $2", [flow.provider, outcome.subject]);
    let userId;
    if (flow.kind === "link") {
      userId = flow.userId;
      if (found.rows.length && found.rows[0].user_id !== userId) {
        return backTo(flow.redirectTo, {
          error: "server_error",
          error_code: "identity_already_exists",
          error_description: "Identity is already linked to another user",
        });
      }
      const owner = await loadUser(userId);
      if (!owner) return backTo(flow.redirectTo, { error: "server_error", error_code: "user_not_found", error_description: "User not found" });
      if (!found.rows.length) {
        await adminPool.query("INSERT INTO auth.identities (user_id, provider, provider_id, identity_data, email) VALUES ($1, $2, $3, $4, $5)", [
          userId,
          flow.provider,
          outcome.subject,
          { sub: outcome.subject, email: outcome.email ?? null, name: outcome.name ?? null },
          outcome.email ?? null,
        ]);
      }
      await adminPool.query("UPDATE auth.users SET is_anonymous = false, email = coalesce(email, $2), updated_at = now() WHERE id = $1", [userId, outcome.email ?? null]);
    } else if (found.rows.length) {
      userId = found.rows[0].user_id;
    } else {
      userId = await createUser({ email: outcome.email ?? null, identities: [{ provider: flow.provider, subject: outcome.subject, email: outcome.email, name: outcome.name }] });
    }
    await adminPool.query("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", [userId]);
    await adminPool.query("UPDATE auth.identities SET last_sign_in_at = now() WHERE provider = $1 AND provider_id = $2", [flow.provider, outcome.subject]);
    const code = randomUUID();
    codes.set(code, { userId, challenge: flow.challenge, expiresAt: now() + CODE_TTL_MS, provider: flow.provider });
    return backTo(flow.redirectTo, { code });
  }

  async function token(params, body) {
    const grant = params.get("grant_type");
    body = body && typeof body === "object" ? body : {};
    if (grant === "pkce") {
      const entry = codes.get(String(body.auth_code ?? ""));
      if (!entry || entry.expiresAt <= now()) {
        codes.delete(String(body.auth_code ?? ""));
        throw new AuthError(404, "flow_state_not_found", "invalid flow state, no valid flow state found");
      }
      if (typeof body.code_verifier !== "string" || b64urlSha256(body.code_verifier) !== entry.challenge) {
        throw new AuthError(400, "bad_code_verifier", "code challenge does not match previously saved code verifier");
      }
      codes.delete(body.auth_code);
      return issueSession(entry.userId, "oauth");
    }
    if (grant === "refresh_token") {
      const entry = refreshTokens.get(String(body.refresh_token ?? ""));
      if (!entry || !sessions.has(entry.sessionId)) throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
      if (entry.revoked) throw new AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
      entry.revoked = true;
      return issueSession(entry.userId, "token_refresh", entry.sessionId);
    }
    if (grant === "password") {
      const { rows } = await adminPool.query("SELECT id, encrypted_password FROM auth.users WHERE lower(email) = lower($1)", [String(body.email ?? "")]);
      if (!rows.length || typeof body.password !== "string" || !passwordMatches(rows[0].encrypted_password, body.password)) {
        throw new AuthError(400, "invalid_credentials", "Invalid login credentials");
      }
      await adminPool.query("UPDATE auth.users SET last_sign_in_at = now() WHERE id = $1", [rows[0].id]);
      return issueSession(rows[0].id, "password");
    }
    throw new AuthError(400, "unsupported_grant_type", "unsupported_grant_type");
  }

  async function signup(body) {
    body = body && typeof body === "object" ? body : {};
    const metadata = body.data && typeof body.data === "object" ? body.data : {};
    if (!body.email && !body.phone && !body.password) {
      if (!anonymousSignIns) throw new AuthError(422, "anonymous_provider_disabled", "Anonymous sign-ins are disabled");
      const id = await createUser({ anonymous: true, metadata });
      return issueSession(id, "anonymous");
    }
    if (typeof body.email !== "string" || typeof body.password !== "string" || body.password.length < 6) {
      throw new AuthError(422, "validation_failed", "Signup requires a valid email and a password of at least 6 characters");
    }
    const exists = await adminPool.query("SELECT 1 FROM auth.users WHERE lower(email) = lower($1)", [body.email]);
    if (exists.rows.length) throw new AuthError(422, "user_already_exists", "User already registered");
    const id = await createUser({ email: body.email, password: body.password, metadata });
    return issueSession(id, "password");
  }

  /** Handles a request under /auth/v1. Returns { status, body (object or null), location? }. */
  async function handle(method, path, params, headers, body) {
    if (method === "GET" && path === "settings") {
      return { status: 200, body: { external: { google: true, discord: true, anonymous_users: anonymousSignIns, email: true }, disable_signup: false } };
    }
    if (method === "GET" && path === "authorize") return { status: 302, location: startFlow("signin", params) };
    if (method === "GET" && path === "test-idp/authorize") return { status: 302, location: await completeFlow(params.get("flow")) };
    if (method === "GET" && path === "user/identities/authorize") {
      const { claims } = await currentUser(headers);
      const url = startFlow("link", params, claims.sub);
      if (params.get("skip_http_redirect") === "true") return { status: 200, body: { url } };
      return { status: 302, location: url };
    }
    if (method === "POST" && path === "token") return { status: 200, body: await token(params, body) };
    if (method === "POST" && path === "signup") return { status: 200, body: await signup(body) };
    if (path === "user" && method === "GET") {
      const { loaded } = await currentUser(headers);
      return { status: 200, body: userJson(loaded) };
    }
    if (path === "user" && method === "PUT") {
      const { claims } = await currentUser(headers);
      const b = body && typeof body === "object" ? body : {};
      if (b.email !== undefined && typeof b.email !== "string") throw new AuthError(422, "validation_failed", "email must be a text");
      // A new address counts only once its owner confirms it, and this service sends no mail:
      // the change stays asked for (new_email) and the address in use stays.
      const current = await adminPool.query("SELECT email FROM auth.users WHERE id = $1", [claims.sub]);
      if (typeof b.email === "string" && b.email.toLowerCase() !== String(current.rows[0]?.email ?? "").toLowerCase()) {
        pendingEmails.set(claims.sub, { email: b.email, at: now() });
      }
      await adminPool.query(
        "UPDATE auth.users SET raw_user_meta_data = raw_user_meta_data || $2::jsonb, encrypted_password = coalesce($3, encrypted_password), updated_at = now() WHERE id = $1",
        [claims.sub, JSON.stringify(b.data && typeof b.data === "object" ? b.data : {}), typeof b.password === "string" ? hashPassword(b.password) : null],
      );
      return { status: 200, body: userJson(await loadUser(claims.sub)) };
    }
    if (method === "POST" && path === "logout") {
      const claims = claimsOf(headers);
      const scope = params.get("scope") ?? "global";
      for (const [sid, s] of sessions) {
        if (s.userId !== claims.sub) continue;
        const mine = sid === claims.session_id;
        if (scope === "global" || (scope === "local" && mine) || (scope === "others" && !mine)) sessions.delete(sid);
      }
      return { status: 204, body: null };
    }
    throw new AuthError(404, "not_found", `no such endpoint: ${method} /auth/v1/${path}`);
  }

  return {
    handle,
    createUser,
    /** Whether a user token's session still stands (ended by sign-out, global or local). */
    sessionLive: (claims) => typeof claims.session_id === "string" && sessions.get(claims.session_id)?.userId === claims.sub,
    issueSession,
    loadUser: async (id) => {
      const l = await loadUser(id);
      return l ? userJson(l) : null;
    },
    idpNext(outcome) {
      idpQueue.push(outcome);
    },
    idpClear() {
      idpQueue.length = 0;
    },
  };
}
