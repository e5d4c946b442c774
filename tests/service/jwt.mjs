// HS256 web tokens with node:crypto: what the test gateway signs and checks.
import { createHmac, timingSafeEqual } from "node:crypto";

const b64url = (buf) => Buffer.from(buf).toString("base64url");

export function signJwt(claims, secret) {
  const head = b64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));
  const body = b64url(JSON.stringify(claims));
  const sig = createHmac("sha256", secret).update(`${head}.${body}`).digest("base64url");
  return `${head}.${body}.${sig}`;
}

/** The claims of a token signed with the secret, or an error: { claims } | { error: "invalid" | "expired" }. */
export function verifyJwt(token, secret, nowSeconds) {
  if (typeof token !== "string") return { error: "invalid" };
  const parts = token.split(".");
  if (parts.length !== 3) return { error: "invalid" };
  let head;
  let claims;
  try {
    head = JSON.parse(Buffer.from(parts[0], "base64url").toString("utf8"));
    claims = JSON.parse(Buffer.from(parts[1], "base64url").toString("utf8"));
  } catch {
    return { error: "invalid" };
  }
  if (!head || head.alg !== "HS256" || !claims || typeof claims !== "object" || Array.isArray(claims)) return { error: "invalid" };
  const want = createHmac("sha256", secret).update(`${parts[0]}.${parts[1]}`).digest();
  const got = Buffer.from(parts[2], "base64url");
  if (got.length !== want.length || !timingSafeEqual(got, want)) return { error: "invalid" };
  // Every token of this service carries its expiry; one without is not one of ours.
  if (typeof claims.exp !== "number" || !Number.isFinite(claims.exp)) return { error: "invalid" };
  if (claims.exp <= nowSeconds) return { error: "expired" };
  return { claims };
}
