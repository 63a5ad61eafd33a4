// Measures how long headless Chromium takes from navigation start to the first dashboard with a
// person card, against the dev server with one profile. Prints the median of several page loads.
// With --identity the page's requests ask for uncompressed answers, as the desktop window gets
// them; otherwise the dev server compresses every asset per request.
// Usage: MORAVELLE_BUILD=build node measure/firstRender.mjs [--identity] [runs]
import { launchBrowser, openPage } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";

const identity = process.argv.includes("--identity");
const runs = Number(process.argv.slice(2).find((arg) => /^\d+$/.test(arg)) ?? 7);
const server = await startDevServer();
const browser = await launchBrowser();
try {
  await server.invoke("ensure_app_db");
  await server.invoke("create_profile", { name: "Ann" });
  const timings = [];
  for (let i = 0; i < runs; i++) {
    const { page, close } = await openPage(browser, "about:blank");
    if (identity) {
      await page.route("**/*", (route) =>
        route.continue({ headers: { ...route.request().headers(), "accept-encoding": "identity" } }),
      );
    }
    await page.goto(server.url);
    await page.locator("[data-person-card]").first().waitFor();
    // Milliseconds since this document's navigation started.
    timings.push(await page.evaluate(() => performance.now()));
    await close();
  }
  timings.sort((a, b) => a - b);
  const median = timings[Math.floor(timings.length / 2)];
  console.log(`first dashboard render${identity ? " (uncompressed)" : ""}: median ${median.toFixed(0)} ms over ${runs} loads (min ${timings[0].toFixed(0)}, max ${timings.at(-1).toFixed(0)})`);
} finally {
  await browser.close();
  await server.stop();
}
