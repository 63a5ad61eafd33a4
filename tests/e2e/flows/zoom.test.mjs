import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, linkWait, openPage, screenshot } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { monitorId, personWithSyncedMonitor, readingSeries } from "../helpers/fixtures.mjs";
import { assertFits } from "../helpers/layout.mjs";

// A 1280×800 window at 200 %: the page lays out in 640×400 CSS pixels, drawn twice as large.
const zoomed = { width: 640, height: 400, zoom: 2 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Six days of readings, several a day, and a second monitor waiting for its person.
const readings = readingSeries(new Date(), 21, 7 * 3_600_000);
const scenario = {
  monitors: [
    { ble_id: monitorId, name: "BP7250", rssi: -52, pairing_mode: true, user1: readings },
    { ble_id: "sim-spare", name: "HEM-7600T", rssi: -64, pairing_mode: true },
  ],
};

/** Checks what the page shows now: nothing past the window, no cut text, targets large enough, no violation. */
async function check(page, name) {
  await assertFits(page, `${name} at 200 %`);
  await assertAccessible(page, `${name} at 200 %`);
  await screenshot(page, `zoom-200-${name}`);
}

/** Goes to a screen through the folded sidebar. */
async function openFromMenu(page, label) {
  await page.getByRole("button", { name: "Open menu" }).click();
  const menu = page.getByRole("dialog", { name: "Menu" });
  await menu.getByRole("button", { name: label, exact: true }).click();
  await menu.waitFor({ state: "detached" });
}

test("every main screen fits a 1280×800 window at 200 % zoom", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  const personId = await personWithSyncedMonitor(server, "Ann");
  await server.invoke("create_profile", { name: "Bob" });
  await server.invoke("pair_omron_device", { bleId: "sim-spare", deviceIdentifier: "HEM-7600T", model: "" });
  const { page, errors, close } = await openPage(browser, server.url, zoomed);
  try {
    await page.locator(`[data-person-card="${personId}"]`).waitFor();
    assert.equal(await page.getByRole("navigation", { name: "Main" }).count(), 0, "the sidebar is folded");
    await check(page, "dashboard");

    await page.getByRole("button", { name: "Open menu" }).click();
    await page.getByRole("dialog", { name: "Menu" }).getByRole("navigation", { name: "Main" }).waitFor();
    await check(page, "menu");
    await page
      .getByRole("dialog", { name: "Menu" })
      .getByRole("list", { name: "People" })
      .getByRole("button", { name: "Ann" })
      .click();

    await page.locator("tbody tr").first().waitFor();
    await page.locator(".recharts-line-curve").first().waitFor();
    await check(page, "person-view");
    await page.locator(".recharts-wrapper").scrollIntoViewIfNeeded();
    await screenshot(page, "zoom-200-person-view-chart");

    await openFromMenu(page, "Profiles");
    await page.getByText("2 active profiles").waitFor();
    await check(page, "profiles");
    await page.getByRole("button", { name: "Edit" }).first().click();
    await page.getByLabel("Display Name").waitFor();
    await check(page, "profile-details");

    await openFromMenu(page, "Devices");
    const spare = page.locator('[data-device-row="sim-spare"]');
    await spare.getByText("Needs setup").waitFor();
    await check(page, "devices");
    await spare.getByRole("button", { name: /^More actions/ }).click();
    await page.getByRole("menuitem", { name: "Re-pair" }).waitFor();
    await assertFits(page, "a row's menu at 200 %");
    await page.keyboard.press("Escape");

    await page.getByRole("button", { name: "Add device" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("button", { name: "Scan for devices" }).click();
    await dialog.getByRole("listitem").filter({ hasText: "sim-spare" }).waitFor(linkWait);
    await dialog
      .getByRole("button", { name: "Scan for devices" })
      .and(page.locator(":not([disabled])"))
      .waitFor(linkWait);
    await check(page, "add-device");
    await dialog.getByRole("button", { name: "Close" }).click();

    await openFromMenu(page, "Settings");
    await page.getByRole("button", { name: "Check for updates" }).waitFor();
    await check(page, "settings");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("the setup wizard fits a 1280×800 window at 200 % zoom", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  const { page, errors, close } = await openPage(browser, server.url, zoomed);
  try {
    await page.getByText("Who are you tracking?").waitFor();
    await check(page, "wizard-profiles");
    await page.getByPlaceholder("e.g. Mom").fill("Ann");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByRole("button", { name: "Remove" }).waitFor();
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByRole("button", { name: "Continue" }).click();
    await page.getByText("Pair your Omron device").waitFor();
    await check(page, "wizard-pair");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
