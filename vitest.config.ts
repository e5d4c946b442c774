import { defineConfig } from "vitest/config";

export default defineConfig({
  test: {
    include: ["tests/web/**/*.test.ts", "tests/web/**/*.test.tsx"],
    environment: "node",
    // The property tests replay hundreds of edits; on a busy two-core runner they need more than
    // the default five seconds. A hang still fails, only later.
    testTimeout: 30_000,
  },
});
