import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/web/**/*.test.ts", "tests/web/**/*.test.tsx"],
    environment: "node",
    setupFiles: ["tests/web/setupTexts.ts", "tests/web/setupRecordKinds.ts"],
    // The property tests replay hundreds of edits; on a busy two-core runner they need more than
    // the default five seconds (up to 10 s seen pinned to two cores beside a stress load on a
    // shared machine). A hang still fails, only later.
    testTimeout: 60_000,
  },
});
