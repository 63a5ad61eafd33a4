import assert from "node:assert/strict";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, linkWait, openPage } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { monitorId, monitorScenario, personWithSyncedMonitor, readingSeries } from "../helpers/fixtures.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const nav = (page, label) =>
  page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: label, exact: true }).click();

test("a note edit, a re-pair and a restore leave the user where they were and say what happened", async () => {
  // Enough readings for the table to run below the window's fold.
  const readings = readingSeries(new Date(), 30, 5 * 3_600_000);
  const server = await startDevServer({ scenario: monitorScenario(readings), env: quickLink });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const personId = await personWithSyncedMonitor(server, "Ann");
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.getByRole("button", { name: "30d" }).click();
    const table = page.getByRole("region", { name: "Readings" });
    await table.locator("tbody tr").nth(20).waitFor();

    // A note on a row far down: the table stays, the page keeps its place and the row's menu its focus.
    const menu = table.getByRole("button", { name: /^Actions for the reading of / }).nth(20);
    await menu.scrollIntoViewIfNeeded();
    // The page and the table's own box each keep how far they were scrolled.
    const scrolled = () =>
      page.evaluate(() =>
        [...document.querySelectorAll('main, [role="region"][aria-label="Readings"]')].map((e) => e.scrollTop),
      );
    const scrolledTo = await scrolled();
    assert.ok(
      scrolledTo.some((top) => top > 0),
      "the row is below the fold",
    );
    const shownTable = await table.elementHandle();
    await menu.click();
    await page.getByRole("menuitem", { name: "Add note" }).click();
    const noteDialog = page.getByRole("dialog", { name: "Add note" });
    await noteDialog.getByLabel("Note").fill("left arm");
    await noteDialog.getByRole("button", { name: "Save note" }).click();
    await table.getByRole("cell", { name: "left arm" }).waitFor();
    assert.equal(await shownTable.evaluate((element) => element.isConnected), true, "the same table stays");
    assert.deepEqual(await scrolled(), scrolledTo);
    assert.equal(await menu.evaluate((element) => element === document.activeElement), true);

    // Re-pair asks for pairing mode before anything is sent to the monitor.
    await nav(page, "Devices");
    const row = page.locator(`[data-device-row="${monitorId}"]`);
    await row.getByText("Assigned to Ann").waitFor();
    await row.getByText(/^Last synced /).waitFor();
    await row.getByRole("button", { name: /^More actions/ }).click();
    await page.getByRole("menuitem", { name: "Re-pair" }).click();
    const step = page.getByRole("dialog", { name: /^Re-pair / });
    await step.getByText(/hold the Bluetooth\/Transfer button for 3-5 seconds/).waitFor();
    await step.getByRole("button", { name: "Re-pair" }).click();
    await page.locator("[data-sonner-toast]").filter({ hasText: "Pairing successful. Key saved." }).waitFor(linkWait);

    // A restore says, after the page starts again, what it did and where the replaced data went.
    const backup = path.join(server.home, "ann.sqlite");
    await server.invoke("backup_store", { path: backup });
    await nav(page, "Settings");
    await page.getByRole("button", { name: "Restore from backup…" }).click();
    const restore = page.getByRole("dialog", { name: "Restore from backup?" });
    await restore.getByLabel("File path").fill(backup);
    const reloaded = page.waitForEvent("load");
    await restore.getByRole("button", { name: "Restore" }).click();
    await reloaded;
    const outcome = page.locator("[data-sonner-toast]").filter({ hasText: `Backup restored from ${backup}.` });
    await outcome.waitFor();
    assert.match(await outcome.innerText(), /The data it replaced is kept in .*moravelle-before-restore-.*\.sqlite/);
    // It stays until closed, and a later start does not repeat it.
    await outcome.getByRole("button", { name: /close/i }).click();
    await outcome.waitFor({ state: "detached" });
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).waitFor();
    assert.equal(await page.locator("[data-sonner-toast]").filter({ hasText: "Backup restored" }).count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
