import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, linkWait, openPage, screenshot } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { brokenAdapter, expectScanFailure } from "../helpers/scanFailure.mjs";
import { eventually } from "../helpers/eventually.mjs";
import { monitorScenario, readingsBefore } from "../helpers/fixtures.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** Adds Ann on the wizard's first step and goes on through the second to pairing. */
async function addAnnAndGoToPairing(page) {
  await page.getByPlaceholder("e.g. Mom").fill("Ann");
  await page.getByRole("button", { name: "Add", exact: true }).click();
  await page.getByRole("button", { name: "Remove" }).waitFor();
  await page.getByRole("button", { name: "Continue" }).click();
  await page.getByRole("button", { name: "Continue" }).click();
}

/** Presses "Scan for devices" and agrees to the Bluetooth overlay. */
async function scanInWizard(page) {
  await page.getByRole("button", { name: "Scan for devices" }).click();
  const overlay = page.getByRole("dialog");
  await overlay.getByText("Use Bluetooth").waitFor();
  await overlay.getByText(/Linux shows no permission prompt/).waitFor();
  await assertAccessible(page, "the Bluetooth overlay");
  await overlay.getByRole("button", { name: "Continue" }).click();
  await overlay.waitFor({ state: "detached" });
}

test("a new user goes from an empty store through the wizard to a dashboard with readings", async () => {
  const readings = readingsBefore(new Date());
  const server = await startDevServer({ scenario: monitorScenario(readings), env: quickLink });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.getByText("Who are you tracking?").waitFor();
    await page.getByText("Let's set things up so you can track blood pressure readings.").waitFor();
    assert.equal(await page.getByRole("button", { name: "Continue" }).isDisabled(), true);
    const name = page.getByPlaceholder("e.g. Mom");
    await name.fill("  Ann  ");
    await name.press("Enter");
    await page.getByRole("listitem").filter({ hasText: "Ann" }).getByRole("button", { name: "Remove" }).waitFor();
    await eventually(() => name.inputValue(), "");
    // A second Ann is refused in the core's own words, and the typed name stays.
    await name.fill("Ann");
    await page.getByRole("button", { name: "Add", exact: true }).click();
    await page.getByText("A profile named 'Ann' already exists.").waitFor();
    assert.equal(await name.inputValue(), "Ann");
    await screenshot(page, "wizard-1-profiles");
    await assertAccessible(page, "wizard-1-profiles");
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByRole("heading", { name: "Bluetooth on this computer" }).waitFor();
    await page.getByText("Make sure Bluetooth is switched on.").waitFor();
    await page.getByText(/bluetoothctl power on/).waitFor();
    await screenshot(page, "wizard-2-bluetooth");
    await assertAccessible(page, "wizard-2-bluetooth");
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByText("Pair your Omron device").waitFor();
    await page.getByRole("button", { name: "Skip for now" }).waitFor();
    await scanInWizard(page);
    const found = page
      .locator("section", { hasText: "Found nearby" })
      .getByRole("listitem")
      .filter({ hasText: "Omron 5 Series" });
    await found.getByRole("button", { name: "Pair" }).waitFor(linkWait);
    await found.getByText("Model: BP7255").waitFor();
    await found.getByRole("button", { name: "Pair" }).click();
    await found.getByText("Paired").waitFor();
    await page.locator("section", { hasText: "Paired devices" }).getByText("Omron 5 Series").waitFor();
    await screenshot(page, "wizard-3-pair");
    await assertAccessible(page, "wizard-3-pair");
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByText("Assign devices to people").waitFor();
    const line = page.getByRole("listitem").filter({ hasText: "Not assigned" });
    assert.equal((await line.getByRole("button", { name: /Person for/ }).innerText()).trim(), "Ann");
    await screenshot(page, "wizard-4-assign");
    await assertAccessible(page, "wizard-4-assign");
    await line.getByRole("button", { name: "Assign" }).click();
    await page.getByText("Assigned to Ann").waitFor();
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByText("Let's pull your first readings").waitFor();
    await page.getByText("Not synced yet").waitFor();
    await page.getByRole("button", { name: "Sync all devices" }).click();
    await page.getByText(`${readings.length} readings synced`).waitFor(linkWait);
    await screenshot(page, "wizard-5-sync");
    await assertAccessible(page, "wizard-5-sync");
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByText("You're all set!").waitFor();
    await screenshot(page, "wizard-6-done");
    await assertAccessible(page, "wizard-6-done");
    await page.getByRole("button", { name: "Go to dashboard" }).click();

    const cards = await server.invoke("get_home_cards");
    assert.deepEqual(
      cards.map((card) => [card.person_name, card.latest?.systolic]),
      [["Ann", readings[0].systolic]],
    );
    await page.locator(`[data-person-card="${cards[0].person_id}"]`).getByText("Omron 5 Series").waitFor();
    await page.getByRole("navigation", { name: "Main" }).waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("the wizard pairs a monitor of the standard profile by bond, without a pairing key, and syncs it", async () => {
  const readings = readingsBefore(new Date());
  const measurements = readings.map(({ taken_at, systolic, diastolic, pulse }) => ({
    taken_at,
    systolic,
    diastolic,
    pulse,
    user: 1,
  }));
  // A measurement without a time stamp is counted, not stored; hanging up ends the transfer at once.
  const standard = {
    model_number: "BPM-2B",
    measurements: [...measurements, { systolic: 120, diastolic: 80 }],
    hang_up: true,
  };
  const scenario = { monitors: [{ ble_id: "sim-standard", name: "BPM-2B", rssi: -55, standard }] };
  const server = await startDevServer({ scenario, env: quickLink });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await addAnnAndGoToPairing(page);
    await page.getByText("Pair your Omron device").waitFor();
    await scanInWizard(page);
    const found = page
      .locator("section", { hasText: "Found nearby" })
      .getByRole("listitem")
      .filter({ hasText: "BPM-2B" });
    await found.getByRole("button", { name: "Pair" }).waitFor(linkWait);
    assert.equal((await found.innerText()).replace(/\s+/g, " "), "BPM-2B Standard Bluetooth · -55 dBm Pair");
    await found.getByRole("button", { name: "Pair" }).click();
    await found.getByText("Paired").waitFor();
    await page.locator("section", { hasText: "Paired devices" }).getByText("BPM-2B").waitFor();
    await eventually(() => page.getByRole("button", { name: "Continue" }).isEnabled(), true);
    assert.doesNotMatch(await page.locator("body").innerText(), /key/i);
    await screenshot(page, "wizard-3-pair-standard");
    await assertAccessible(page, "wizard-3-pair-standard");
    const [paired] = await server.invoke("list_omron_paired_devices");
    assert.deepEqual([paired.ble_id, paired.model, paired.protocol], ["sim-standard", "BPM-2B", "standard"]);
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByText("Assign devices to people").waitFor();
    await page
      .getByRole("listitem")
      .filter({ hasText: "Not assigned" })
      .getByRole("button", { name: "Assign" })
      .click();
    await page.getByText("Assigned to Ann").waitFor();
    await page.getByRole("button", { name: "Continue" }).click();

    await page.getByRole("button", { name: "Sync all devices" }).click();
    await page.getByText(`${readings.length} readings synced`).waitFor(linkWait);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a failed scan in the wizard shows the core's message and the Bluetooth hint", async () => {
  const server = await startDevServer({ scenario: brokenAdapter });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await addAnnAndGoToPairing(page);
    await scanInWizard(page);
    await expectScanFailure(page);
    await screenshot(page, "wizard-3-scan-failed");
    await assertAccessible(page, "wizard-3-scan-failed");

    // Every scan asks again first.
    await page.getByRole("button", { name: "Scan for devices" }).click();
    await page.getByRole("dialog").getByRole("button", { name: "Cancel" }).click();
    await page.getByRole("dialog").waitFor({ state: "detached" });
    // Nothing paired: the way on is to skip, which ends the wizard.
    await page.getByRole("button", { name: "Skip for now" }).click();
    await page.getByRole("navigation", { name: "Main" }).waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("setup can be left from its first step, and the dashboard says what to do next", async () => {
  const server = await startDevServer({ scenario: { monitors: [] } });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.getByText("Who are you tracking?").waitFor();
    await page.getByRole("button", { name: "Skip setup" }).click();
    await page.getByText("No people added yet").waitFor();
    await page.getByRole("navigation", { name: "Main" }).waitFor();
    assert.equal(await page.getByText("Who are you tracking?").count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a scan that hears no monitor says what to do, and setup can still be left", async () => {
  // A monitor that does not advertise is what a monitor not held in pairing mode looks like.
  const server = await startDevServer({ scenario: { monitors: [{ ble_id: "sim-asleep", advertising: false }] } });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await addAnnAndGoToPairing(page);
    await scanInWizard(page);
    await page
      .getByText(
        "No monitor answered. Hold its Bluetooth/Transfer button for 3-5 seconds until the display flashes, then scan again.",
      )
      .waitFor(linkWait);
    await screenshot(page, "wizard-3-nothing-found");
    await assertAccessible(page, "wizard-3-nothing-found");
    await page.getByRole("button", { name: "Skip setup" }).click();
    await page.getByRole("navigation", { name: "Main" }).waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
