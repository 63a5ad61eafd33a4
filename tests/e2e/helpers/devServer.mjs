// Starts moravelle-devserver on virtual monitors in a throw-away home, and talks to it.
import { spawn } from "node:child_process";
import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import readline from "node:readline";

const build = process.env.MORAVELLE_BUILD ?? path.resolve(import.meta.dirname, "../../../build");
export const devServerBinary = path.join(build, "src/devserver/moravelle-devserver");

/** The connection gate's time-outs cut short, for monitors that are always awake. */
export const quickLink = { OMRON_SCAN_GATE_TIMEOUT_MS: "300", OMRON_SCAN_FRESHNESS_MS: "200" };

/**
 * Virtual monitors answer at once, so the link's waits are short: a scan lasts 1.5 s (the
 * product's 8), a connection attempt gives up after 3 s (12) and a standard monitor's transfer
 * ends after 1 s of quiet (3).
 */
const linkTimings = [
  "--scan-ms",
  "1500",
  "--connect-ms",
  "3000",
  "--settle-ms",
  "1000",
  "--first-measurement-ms",
  "1000",
];

/**
 * Starts the dev server with `scenario` as its virtual monitors. Resolves once it printed its URL.
 * `env` adds to the server's environment (for small time-outs).
 */
export async function startDevServer({ scenario = { monitors: [] }, env = {} } = {}) {
  const home = await mkdtemp(path.join(tmpdir(), "moravelle-e2e-"));
  const scenarioPath = path.join(home, "scenario.json");
  await writeFile(scenarioPath, JSON.stringify(scenario, null, 2));
  const child = spawn(devServerBinary, ["--port", "0", ...linkTimings], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: path.join(home, "data"),
      MORAVELLE_BLE_BACKEND: "sim",
      MORAVELLE_SIM_SCENARIO: scenarioPath,
      ...env,
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  let stderr = "";
  child.stderr.on("data", (chunk) => {
    stderr += chunk;
  });
  const url = await new Promise((resolve, reject) => {
    const lines = readline.createInterface({ input: child.stdout });
    lines.once("line", (line) => resolve(line.trim()));
    child.once("error", reject);
    child.once("exit", (code) =>
      reject(new Error(`dev server exited with ${code} before printing its URL:\n${stderr}`)),
    );
  });
  const origin = new URL(url).origin;
  const token = new URL(url).hash.replace("#token=", "");
  const authorization = { Authorization: `Bearer ${token}` };

  return {
    url,
    home,
    stderr: () => stderr,
    /** Calls a core command; resolves with its value, rejects with its error text. */
    async invoke(cmd, args = {}) {
      const response = await fetch(`${origin}/invoke`, {
        method: "POST",
        headers: { ...authorization, "Content-Type": "application/json" },
        body: JSON.stringify({ cmd, args }),
      });
      const answer = await response.json();
      if (!answer.ok) throw new Error(answer.error);
      return answer.value;
    },
    /** The virtual monitors' state, or a change merged into them. */
    async sim(change) {
      const response = await fetch(`${origin}/sim`, {
        method: change ? "POST" : "GET",
        headers: { ...authorization, "Content-Type": "application/json" },
        body: change ? JSON.stringify(change) : undefined,
      });
      const text = await response.text();
      if (!response.ok) throw new Error(`/sim answered ${response.status}: ${text}`);
      return text ? JSON.parse(text) : null;
    },
    async stop() {
      if (child.exitCode === null) {
        const exited = new Promise((resolve) => child.once("exit", resolve));
        child.kill("SIGTERM");
        await exited;
      }
      await rm(home, { recursive: true, force: true });
    },
  };
}
