// Lints the browser tests and measurement scripts (Node ES modules).
import js from "@eslint/js";
import globals from "globals";

export default [
  { ignores: ["artifacts", "node_modules"] },
  js.configs.recommended,
  { languageOptions: { globals: { ...globals.node, ...globals.browser } } },
];
