// Sharing that is switched on before there is an account waits for one, and says so to the store.
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { onSignInChange } from "../../../lib/community/contribution";
import { configureCommunity, resetCommunityEnvForTests } from "../../../lib/community/env";
import { isAccountPending } from "../../../lib/store/localStore";
import { freshStore } from "../store/helpers";

let uid: string | null = null;
let consent = true;
// Every read answers an error, so a signed-in user's run stops after the display-name check.
const failing = { error: { message: "offline" }, data: null };
const query = { select: () => query, eq: () => query, maybeSingle: async () => failing };
const client = { from: () => query, rpc: async () => failing };

beforeEach(() => {
  freshStore();
  uid = null;
  consent = true;
  configureCommunity({ configured: () => true, consent: () => consent, userId: async () => uid, client: async () => client as never });
});
afterEach(() => resetCommunityEnvForTests());

describe("a sign-in change", () => {
  it("marks the account pending while sharing is on without an account, and clears it once one signs in", async () => {
    await onSignInChange();
    expect(isAccountPending()).toBe(true);
    uid = "u1";
    consent = false;
    await onSignInChange();
    expect(isAccountPending()).toBe(false);
    // Signed out again with sharing off: nothing waits.
    uid = null;
    await onSignInChange();
    expect(isAccountPending()).toBe(false);
  });
});
