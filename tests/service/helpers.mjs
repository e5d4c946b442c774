// Small helpers the service tests share: raw HTTP against the gateway and signed-in page clients.
import { pageClient } from "./clientModule.mjs";

/** One raw request: { status, headers, body (parsed JSON when there is one), text }. */
export async function raw(svc, method, path, { token = null, apikey = svc.anonKey, body, headers = {} } = {}) {
  const h = { ...headers };
  if (apikey) h.apikey = apikey;
  if (token) h.Authorization = `Bearer ${token}`;
  if (body !== undefined) h["Content-Type"] = "application/json";
  const res = await fetch(svc.url + path, { method, headers: h, body: body === undefined ? undefined : JSON.stringify(body), redirect: "manual" });
  const text = await res.text();
  let parsed = null;
  try {
    parsed = text ? JSON.parse(text) : null;
  } catch {
    parsed = null;
  }
  return { status: res.status, headers: res.headers, body: parsed, text };
}

/** A user with a password and a page client signed in as that user. */
export async function signedInPage(svc, email, settings = {}) {
  const password = "pw-" + email;
  const user = await svc.users.create({ email, password });
  const page = await pageClient(svc, settings);
  const { data, error } = await page.client.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { ...page, user, session: data.session, token: data.session.access_token };
}

/** Follows the sign-in redirects of the scripted provider; answers the final address. */
export async function followSignIn(url) {
  let next = url;
  for (let i = 0; i < 5; i++) {
    const res = await fetch(next, { redirect: "manual" });
    await res.arrayBuffer();
    const location = res.headers.get("location");
    if (res.status !== 302 || !location) throw new Error(`sign-in stopped at ${res.status}`);
    if (!location.includes("/auth/v1/")) return new URL(location);
    next = location;
  }
  throw new Error("too many redirects");
}
