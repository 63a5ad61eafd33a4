// Measures how long headless Chromium takes from navigation start to the first dashboard with a
// person card, against the dev server with one profile. Prints the median of several page loads.
// The dev server compresses every asset anew for each request (brotli for Chromium), which costs
// seconds; with --plain-assets the page's files come uncompressed from ui/dist instead, as the
// desktop window gets them, while the commands still go to the dev server.
// Usage: MORAVELLE_BUILD=build node measure/firstRender.mjs [--plain-assets] [runs]
import path from "node:path";
import { launchBrowser, openPage } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";

const plainAssets = process.argv.includes("--plain-assets");
const dist = path.resolve(import.meta.dirname, "../../../ui/dist");
const runs = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 7);
const server = await startDevServer();
const browser = await launchBrowser();
try {
  await server.invoke("ensure_app_db");
  await server.invoke("create_profile", { name: "Ann" });
  const timings = [];
  for (let i = 0; i < runs; i++) {
    const { page, close } = await openPage(browser, "about:blank");
    if (plainAssets) {
      await page.route("**/*", (route) => {
        const { pathname } = new URL(route.request().url());
        if (route.request().method() !== "GET") return route.continue();
        return route.fulfill({ path: path.join(dist, pathname === "/" ? "index.html" : pathname) });
      });
    }
    await page.goto(server.url);
    await page.locator("[data-person-card]").first().waitFor();
    // Milliseconds since this document's navigation started.
    timings.push(await page.evaluate(() => performance.now()));
    await close();
  }
  timings.sort((a, b) => a - b);
  const median = timings[Math.floor(timings.length / 2)];
  console.log(
    `first dashboard render${plainAssets ? " (plain assets)" : ""}: median ${median.toFixed(0)} ms over ${runs} loads (min ${timings[0].toFixed(0)}, max ${timings.at(-1).toFixed(0)})`,
  );
} finally {
  await browser.close();
  await server.stop();
}
