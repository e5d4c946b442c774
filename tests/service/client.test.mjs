// The client module's settings and error sorting, without a service.
import { test } from "node:test";
import assert from "node:assert/strict";
import { loadClientModule, memoryStorage } from "./clientModule.mjs";

async function withStorage(entries, fn) {
  globalThis.localStorage = memoryStorage(entries);
  try {
    return await fn();
  } finally {
    delete globalThis.localStorage;
  }
}

test("the service counts as configured only with a usable address and a client key", async () => {
  const cases = [
    { name: "nothing set", build: {}, override: null, want: null },
    { name: "address without key", build: { url: "https://svc.example" }, override: null, want: null },
    { name: "key without address", build: { anonKey: "k" }, override: null, want: null },
    { name: "build values", build: { url: "https://svc.example/", anonKey: " k " }, override: null, want: { url: "https://svc.example", anonKey: "k" } },
    { name: "override wins", build: { url: "https://svc.example", anonKey: "k" }, override: { url: "http://127.0.0.1:5999", anonKey: "t" }, want: { url: "http://127.0.0.1:5999", anonKey: "t" } },
    { name: "override with an empty key turns the service off", build: { url: "https://svc.example", anonKey: "k" }, override: { url: "https://svc.example", anonKey: "" }, want: null },
    { name: "plain http off this machine is refused", build: {}, override: { url: "http://svc.example", anonKey: "k" }, want: null },
    { name: "other schemes are refused", build: {}, override: { url: "javascript:alert(1)", anonKey: "k" }, want: null },
    { name: "an address with a query is refused", build: {}, override: { url: "https://svc.example/?x=1", anonKey: "k" }, want: null },
    { name: "an address with credentials is refused", build: {}, override: { url: "https://u:p@svc.example", anonKey: "k" }, want: null },
    { name: "a malformed override falls back to the build", build: { url: "https://svc.example", anonKey: "k" }, override: "{not json", want: { url: "https://svc.example", anonKey: "k" } },
    { name: "an override of the wrong shape falls back to the build", build: { url: "https://svc.example", anonKey: "k" }, override: { url: 5 }, want: { url: "https://svc.example", anonKey: "k" } },
  ];
  for (const c of cases) {
    const mod = await loadClientModule(c.build);
    const entries = c.override === null ? {} : { [mod.SERVICE_OVERRIDE_KEY]: typeof c.override === "string" ? c.override : JSON.stringify(c.override) };
    await withStorage(entries, async () => {
      assert.deepEqual(mod.dataServiceConfig(), c.want, c.name);
      assert.equal(mod.isDataServiceConfigured(), c.want !== null, c.name);
    });
  }
});

test("without a configured service there is no client and nothing is loaded", async () => {
  const mod = await loadClientModule();
  assert.equal(await mod.getServiceClient(), null);
  assert.equal(mod.serviceAuthStorageKey(), null);
});

test("the client is built once and shared by every caller until reset", async () => {
  const mod = await loadClientModule({ url: "https://svc.example", anonKey: "k" });
  const [a, b] = await Promise.all([mod.getServiceClient(), mod.getServiceClient()]);
  assert.ok(a);
  assert.equal(a, b);
  assert.equal(await mod.getServiceClient(), a);
  mod.resetServiceClientForTests();
  const c = await mod.getServiceClient();
  assert.notEqual(c, a);
  assert.equal(mod.serviceAuthStorageKey(), "toravel.serviceAuth.svc.example");
});

test("service failures are sorted into what the pages do about them", async () => {
  const mod = await loadClientModule();
  const cases = [
    [{ code: "PGRST205", message: "Could not find the table 'public.x' in the schema cache" }, "missing"],
    [{ code: "PGRST204", message: "Could not find the 'y' column of 'x' in the schema cache" }, "missing"],
    [{ code: "PGRST202", message: "Could not find the function public.f() in the schema cache" }, "missing"],
    [{ code: "42P01", message: 'relation "x" does not exist' }, "missing"],
    [{ code: "", message: "function f() does not exist" }, "missing"],
    [{ code: "23505", message: "duplicate key value violates unique constraint" }, "conflict"],
    [{ status: 409, message: "Conflict" }, "conflict"],
    [{ code: "42501", message: 'new row violates row-level security policy for table "backups"' }, "auth"],
    [{ code: "PGRST303", message: "JWT expired" }, "auth"],
    [{ name: "AuthApiError", status: 400, code: "refresh_token_already_used", message: "Invalid Refresh Token: Already Used" }, "auth"],
    [{ name: "AuthSessionMissingError", status: 400, message: "Auth session missing!" }, "auth"],
    [{ code: "", message: "TypeError: fetch failed", details: "" }, "network"],
    [{ name: "AuthRetryableFetchError", status: 0, message: "Failed to fetch" }, "network"],
    [{ status: 503, message: "Service Unavailable" }, "network"],
    [new TypeError("Failed to fetch"), "network"],
    ["cloud disabled", "other"],
    [{ code: "22P02", message: "invalid input syntax for type uuid" }, "other"],
    [null, "other"],
    [undefined, "other"],
  ];
  for (const [error, want] of cases) assert.equal(mod.classifyServiceError(error), want, JSON.stringify(error) ?? String(error));
});
