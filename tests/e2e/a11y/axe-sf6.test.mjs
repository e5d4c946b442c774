// axe-core over every route of the sf6 build: in Japanese with nothing recorded, and in English with
// 300 records, no critical or serious finding and no page without its heading or landmarks.
import { after, before, describe, it } from "node:test";
import assert from "node:assert/strict";
import { startHarness } from "../harness.mjs";
import { auditBuild, describeFindings, emptyStore, seededStore } from "./audit.mjs";

const build = "sf6";
let h;
before(async () => {
  h = await startHarness();
});
after(async () => {
  await h?.close();
});

describe(`accessibility of every route of the ${build} build`, () => {
  for (const [lang, storeName, store] of [
    ["ja", "nothing recorded", emptyStore],
    ["en", "300 records", seededStore],
  ]) {
    it(`has no finding in ${lang} with ${storeName}`, async () => {
      const { failed, errors } = await auditBuild(h, { build, lang, store: store(build, lang) });
      assert.equal(failed.length, 0, "\n" + failed.map((f) => describeFindings(f.where, f.findings)).join("\n"));
      assert.deepEqual(errors, []);
    });
  }
});
