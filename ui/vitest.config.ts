import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Formatting depends on the zone and locale; fix both before the test workers start.
process.env.TZ = "America/New_York";
process.env.LANG = "en_US.UTF-8";
process.env.LC_ALL = "en_US.UTF-8";

export default defineConfig({
  plugins: [react()],
  test: {
    environment: "jsdom",
    include: ["app/**/*.test.{ts,tsx}", "screens/**/*.test.{ts,tsx}", "report/**/*.test.{ts,tsx}"],
    setupFiles: ["./app/testSetup.ts"],
    // Dialog tests that type and reopen take over five seconds on a busy shared machine.
    testTimeout: 20_000,
  },
});
