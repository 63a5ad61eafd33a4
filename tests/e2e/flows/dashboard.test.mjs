import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor, wallClock } from "../helpers/fixtures.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// A week whose averages need decimals: 129.7/82.7.
const now = Date.now();
const week = [
  [2, 130, 83],
  [26, 130, 83],
  [50, 129, 82],
].map(([hours, systolic, diastolic]) => ({
  taken_at: wallClock(new Date(now - hours * 3_600_000)),
  systolic,
  diastolic,
  pulse: 64,
}));

test("the dashboard cards show every tile's whole value at the default and the minimum window size", async () => {
  const server = await startDevServer({ scenario: monitorScenario(week) });
  try {
    const annId = await personWithSyncedMonitor(server, "Ann");
    await server.invoke("create_profile", { name: "Bob" });
    for (const [width, height, cardsPerRow] of [
      [1200, 800, 2],
      [900, 600, 1],
    ]) {
      const { page, errors, close } = await openPage(browser, server.url, { width, height });
      try {
        const ann = page.locator(`[data-person-card="${annId}"]`);
        await ann.getByText("129.7/82.7").waitFor();
        const cut = await ann.evaluate((card) => {
          const bounds = card.getBoundingClientRect();
          return [...card.querySelectorAll(".tabular-nums")]
            .filter((value) => {
              const box = value.getBoundingClientRect();
              return value.scrollWidth > value.clientWidth || box.left < bounds.left || box.right > bounds.right;
            })
            .map((value) => value.textContent);
        });
        assert.deepEqual(cut, [], `values cut or outside the card at ${width}×${height}`);
        const tops = await page
          .locator("[data-person-card]")
          .evaluateAll((cards) => cards.map((card) => card.getBoundingClientRect().top));
        assert.equal(new Set(tops).size, 2 / cardsPerRow, `${cardsPerRow} card(s) a row at ${width}×${height}`);
        await screenshot(page, `dashboard-${width}x${height}`);
        assert.deepEqual(errors, []);
      } finally {
        await close();
      }
    }
  } finally {
    await server.stop();
  }
});
