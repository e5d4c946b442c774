import { availableParallelism } from "node:os";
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
    // Every file in a fresh VM context of a worker that is kept, rather than a fresh process per
    // file: the same isolation of modules and globals between files, at about half the CPU time
    // (the page step's unit tests took 69 s of CPU in processes, 38 s in contexts, on two cores).
    // With a single worker Vitest would run all files in one context, so there are always two.
    pool: "vmForks",
    maxWorkers: Math.max(2, availableParallelism() - 1),
  },
});
