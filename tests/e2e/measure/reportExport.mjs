// Measures how long headless Chromium takes to build the PDF report of 200 readings (the most the
// person view loads) and hand it to the core: from the click on "Export PDF" to the page's
// save_pdf_report request. The first export also loads the PDF writer; later ones do not.
// Usage: MORAVELLE_BUILD=build node measure/reportExport.mjs [runs]
import { launchBrowser, openPage } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor, readingSeries } from "../helpers/fixtures.mjs";

const runs = Number(process.argv[2] ?? 5);
// Both user areas full: 200 readings, nine hours apart, all within the 90-day range.
const readings = readingSeries(new Date(), 200, 9 * 3_600_000);
const server = await startDevServer({ scenario: monitorScenario(readings.slice(0, 100), readings.slice(100)) });
const browser = await launchBrowser();
try {
  const personId = await personWithSyncedMonitor(server, "Ann");
  const { page, close } = await openPage(browser, server.url);
  await page.locator(`[data-person-card="${personId}"]`).click();
  await page.getByRole("button", { name: "90d" }).click();
  await page.getByText("200 readings", { exact: true }).waitFor();
  await page.locator(".recharts-line").first().waitFor();

  const timings = [];
  let bytes = 0;
  for (let i = 0; i <= runs; i++) {
    const handed = page.waitForRequest((request) => request.postData()?.includes('"cmd":"save_pdf_report"'));
    const start = Date.now();
    await page.getByRole("button", { name: "Export PDF" }).click();
    const request = await handed;
    timings.push(Date.now() - start);
    bytes = JSON.parse(request.postData()).args.bytes.length;
    await page.getByRole("button", { name: "Export PDF", disabled: false }).waitFor();
  }
  await close();
  const [first, ...rest] = timings;
  rest.sort((a, b) => a - b);
  console.log(`report of 200 readings (${(bytes / 1024).toFixed(0)} KiB PDF) built and handed to the core:`);
  console.log(`  first export (loads the PDF writer): ${first} ms`);
  console.log(
    `  later exports: median ${rest[Math.floor(rest.length / 2)]} ms over ${rest.length} (min ${rest[0]}, max ${rest.at(-1)})`,
  );
} finally {
  await browser.close();
  await server.stop();
}
