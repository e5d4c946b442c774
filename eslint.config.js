// Lint of the pages, their scripts, benchmarks and tests: typescript-eslint's recommended rules, and
// for the pages the two hook rules that catch real faults (a hook called conditionally; an effect or
// memo that reads a value it does not list, so it runs with a stale copy). `npm run -s lint` runs it;
// CI fails on any finding, warnings included.
import js from "@eslint/js";
import tseslint from "typescript-eslint";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";

export default tseslint.config(
  {
    ignores: [
      "out/**", "out-*/**", "build*/**", "node_modules/**", "public/**", "dist/**", "resources/**",
      "spike/**",
    ],
  },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    linterOptions: { reportUnusedDisableDirectives: "error" },
    // Scripts, benchmarks and tests run under Node and hand functions to the pages they drive, which
    // run in the browser: both sets of names are known there.
    languageOptions: { globals: { ...globals.node, ...globals.browser } },
    rules: {
      // Japanese texts carry ideographic spaces on purpose.
      // A leading underscore marks a value left out on purpose (a rest sibling, an unused callback argument).
      "@typescript-eslint/no-unused-vars": ["error", {
        argsIgnorePattern: "^_", varsIgnorePattern: "^_", caughtErrors: "none", ignoreRestSiblings: true,
      }],
      "no-irregular-whitespace": ["error", { skipStrings: true, skipTemplates: true, skipJSXText: true, skipComments: true, skipRegExps: true }],
    },
  },
  {
    // The pages run in the browser only.
    files: ["app/**", "lib/**"],
    languageOptions: { globals: { ...globals.browser } },
  },
  {
    files: ["app/**/*.{ts,tsx}", "lib/**/*.{ts,tsx}"],
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
);
