// Lint for the interface: ESLint's and typescript-eslint's recommended rules, and the rules
// of React hooks. Types are checked by the compiler (npm run typecheck), not here: the
// parser reads the code with the "typescript" package (6.x, which has the JavaScript API
// typescript-eslint needs); the compiler is "typescript-native" (7.x).
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

export default tseslint.config(
  { ignores: ["dist/", "node_modules/"] },
  // A disable comment that no longer silences anything fails too.
  { linterOptions: { reportUnusedDisableDirectives: "error" } },
  js.configs.recommended,
  tseslint.configs.recommended,
  {
    // The rules of hooks. The plugin's React Compiler rules are left out: the interface is
    // not compiled by it, and its "latest value in a ref" pattern is deliberate.
    plugins: { "react-hooks": reactHooks },
    rules: {
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "error",
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser } },
    rules: {
      // `const { dropped: _, ...rest } = value` leaves out one field on purpose.
      "@typescript-eslint/no-unused-vars": ["error", { ignoreRestSiblings: true }],
    },
  },
  {
    files: ["*.ts", "eslint.config.js"],
    languageOptions: { globals: { ...globals.node } },
  },
);
