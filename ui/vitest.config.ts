import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Formatting depends on the zone and locale; fix both before the test workers start.
process.env.TZ = "America/New_York";
process.env.LANG = "en_US.UTF-8";
process.env.LC_ALL = "en_US.UTF-8";

const sources = ["app", "screens", "report"];

export default defineConfig({
  plugins: [react()],
  test: {
    // Dialog tests that type and reopen take over five seconds on a busy shared machine.
    testTimeout: 20_000,
    // A `.tsx` test renders React into a DOM; a `.ts` test checks a pure rule, which needs none,
    // and setting up jsdom would cost each such file more than its tests take.
    projects: [
      {
        extends: true,
        test: {
          name: "dom",
          environment: "jsdom",
          include: sources.map((folder) => `${folder}/**/*.test.tsx`),
          setupFiles: ["./app/testSetup.ts"],
        },
      },
      {
        extends: true,
        test: { name: "rules", environment: "node", include: sources.map((folder) => `${folder}/**/*.test.ts`) },
      },
    ],
  },
});
