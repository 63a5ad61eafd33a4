import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, linkWait, openPage, screenshot } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { brokenAdapter, expectScanFailure } from "../helpers/scanFailure.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** One monitor in pairing mode. */
const bedroom = { monitors: [{ ble_id: "sim-bedroom", name: "HEM-7600T", rssi: -60, pairing_mode: true }] };

/** Skips setup, opens the add-device dialog from the devices screen and starts its scan. */
async function scanFromEmptyDevices(page) {
  await page.getByRole("button", { name: "Skip setup" }).click();
  await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Devices" }).click();
  await page.getByRole("button", { name: "Scan for devices" }).click();
  const dialog = page.getByRole("dialog");
  await dialog.getByRole("button", { name: "Scan for devices" }).click();
  return dialog;
}

test("the add-device dialog scans and pairs, and its button turns into Re-pair", async () => {
  const server = await startDevServer({ scenario: bedroom, env: quickLink });
  await server.invoke("ensure_app_db");
  await server.invoke("create_profile", { name: "Ann" });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Devices" }).click();
    await page.getByText("No devices paired").waitFor();
    await assertAccessible(page, "the empty devices screen");
    await page.getByRole("button", { name: "Scan for devices" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Add new device").waitFor();
    await dialog.getByRole("button", { name: "Scan for devices" }).click();
    const found = dialog.getByRole("listitem").filter({ hasText: "sim-bedroom" });
    await found.getByRole("button", { name: "Pair" }).waitFor(linkWait);
    await found.getByText("-60 dBm").waitFor();
    await found.getByText("Omron Evolv").waitFor();
    await screenshot(page, "devices-add-dialog");
    await assertAccessible(page, "devices-add-dialog");
    await found.getByRole("button", { name: "Pair" }).click();
    await found.getByRole("button", { name: "Re-pair" }).waitFor(linkWait);
    await dialog.getByRole("button", { name: "Close" }).click();
    await page.locator('[data-device-row="sim-bedroom"]').getByText("Needs setup").waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("the add-device dialog says when no monitor answered", async () => {
  const server = await startDevServer({ scenario: { monitors: [{ ble_id: "sim-asleep", advertising: false }] } });
  await server.invoke("ensure_app_db");
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const dialog = await scanFromEmptyDevices(page);
    await dialog
      .getByText(
        "No monitor answered. Hold its Bluetooth/Transfer button for 3-5 seconds until the display flashes, then scan again.",
      )
      .waitFor(linkWait);
    assert.equal(await dialog.getByText("No devices found yet").count(), 0);
    await screenshot(page, "devices-nothing-found");
    await assertAccessible(page, "an empty scan in the dialog");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("the add-device dialog says why a scan failed and what to try", async () => {
  const server = await startDevServer({ scenario: brokenAdapter });
  await server.invoke("ensure_app_db");
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const dialog = await scanFromEmptyDevices(page);
    await expectScanFailure(dialog);
    assert.equal(await dialog.getByText("No devices found yet").count(), 0);
    await screenshot(page, "devices-scan-failed");
    await assertAccessible(page, "a failed scan in the dialog");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
