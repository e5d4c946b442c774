import { afterEach, describe, expect, it } from "vitest";
import { configureCommunity, resetCommunityEnvForTests } from "../../../../lib/community/env";
import { signedOutOffer, startAnonymousSignIn } from "../../../../lib/sheetpage/hover/communityMove";

describe("what a signed-out user is offered in the community notes", () => {
  it.each([
    { service: true, last: null, want: "anonymous" },
    { service: true, last: "signed-out", want: "anonymous" },
    { service: true, last: "u1:anon", want: "anonymous" },
    { service: true, last: "u1:account", want: "account" },
    { service: false, last: null, want: "account" },
    { service: false, last: "u1:anon", want: "account" },
  ])("service $service, last sign-in $last → $want", ({ service, last, want }) => {
    expect(signedOutOffer(service, last)).toBe(want);
  });
});

describe("the anonymous sign-in", () => {
  afterEach(() => resetCommunityEnvForTests());
  const withAuth = (signInAnonymously: () => Promise<{ error: { message: string } | null }>) =>
    configureCommunity({ client: async () => ({ auth: { signInAnonymously } }) as never });

  it("asks the data service for an anonymous session once and reports success", async () => {
    let calls = 0;
    withAuth(async () => {
      calls++;
      return { error: null };
    });
    expect(await startAnonymousSignIn()).toEqual({ error: null });
    expect(calls).toBe(1);
  });

  it("reports the service's refusal, a thrown failure and a missing service as errors", async () => {
    withAuth(async () => ({ error: { message: "Anonymous sign-ins are disabled" } }));
    expect((await startAnonymousSignIn()).error).toBe("Anonymous sign-ins are disabled");
    withAuth(async () => {
      throw new Error("offline");
    });
    expect((await startAnonymousSignIn()).error).toMatch(/offline/);
    configureCommunity({ client: async () => null });
    expect((await startAnonymousSignIn()).error).not.toBeNull();
  });
});
