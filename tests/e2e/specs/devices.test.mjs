import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { eventually } from "../helpers/eventually.mjs";
import { readingsBefore } from "../helpers/fixtures.mjs";

const quickLink = { OMRON_SCAN_GATE_TIMEOUT_MS: "300", OMRON_SCAN_FRESHNESS_MS: "200" };
const slowWait = { timeout: 60_000 };

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

const readings = readingsBefore(new Date()).map(({ taken_at, systolic, diastolic, pulse }) => ({
  taken_at,
  systolic,
  diastolic,
  pulse,
}));

/** Three monitors in pairing mode: the kitchen's holds readings. */
const scenario = {
  monitors: [
    { ble_id: "sim-kitchen", name: "BP7250", rssi: -50, pairing_mode: true, user1: readings },
    { ble_id: "sim-bedroom", name: "HEM-7600T", rssi: -60, pairing_mode: true },
    { ble_id: "sim-spare", name: "BLEsmart_0000048", rssi: -70, pairing_mode: true },
  ],
};

/** Ann and Bob; every monitor paired, the kitchen's bound to Ann. */
async function household(server) {
  await server.invoke("ensure_app_db");
  for (const name of ["Ann", "Bob"]) await server.invoke("create_profile", { name });
  for (const monitor of scenario.monitors) {
    await server.invoke("pair_omron_device", { bleId: monitor.ble_id, deviceIdentifier: monitor.name, model: "" });
  }
  const cards = await server.invoke("get_home_cards");
  const ann = cards.find((card) => card.person_name === "Ann").person_id;
  await server.invoke("bind_omron_device_to_person", { bleId: "sim-kitchen", personId: ann });
  return ann;
}

async function openDevices(browser, server) {
  const opened = await openPage(browser, server.url);
  await opened.page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Devices" }).click();
  await opened.page.getByText("Your devices").waitFor();
  return opened;
}

/** The dev server's answer to the page's next call of `cmd`. */
function answerOf(page, cmd) {
  return page
    .waitForResponse(
      (response) => response.url().endsWith("/invoke") && JSON.parse(response.request().postData() ?? "{}").cmd === cmd,
      slowWait,
    )
    .then((response) => response.json());
}

const row = (page, bleId) => page.locator(`[data-device-row="${bleId}"]`);

async function menuAction(page, bleId, label) {
  await row(page, bleId)
    .getByRole("button", { name: /^More actions/ })
    .click();
  await page.getByRole("menuitem", { name: label }).click();
}

async function expectToast(page, text) {
  await page.locator("[data-sonner-toast]").filter({ hasText: text }).first().waitFor();
}

test("the devices screen runs every row action with its toast", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  const ann = await household(server);
  const { page, errors, close } = await openDevices(browser, server);
  try {
    const tiles = await page.locator(".grid > div").allInnerTexts();
    assert.deepEqual(
      tiles.map((text) => text.split("\n").map((part) => part.trim())),
      [
        ["3", "Paired"],
        ["1", "Assigned"],
        ["0", "Disabled"],
      ],
    );
    const kitchen = row(page, "sim-kitchen");
    await kitchen.getByText("Connected").waitFor();
    await kitchen.getByText("Assigned to: Ann").waitFor();
    await kitchen.getByText("Model: BP7255").waitFor();
    await kitchen
      .getByText("Tip: Press the Bluetooth/Transfer button once to wake the device before syncing.")
      .waitFor();
    await row(page, "sim-bedroom").getByText("Needs setup").waitFor();

    // Sync: the readings land and the root's cards know them.
    const syncAnswer = answerOf(page, "sync_omron_device");
    await kitchen.getByRole("button", { name: "Sync now" }).click();
    assert.equal((await syncAnswer).ok, true);
    await kitchen.getByText(/^Last seen: /).waitFor();
    const synced = await server.invoke("get_home_cards");
    assert.equal(synced.find((card) => card.person_id === ann).latest.systolic, readings[0].systolic);

    await menuAction(page, "sim-kitchen", "Sync time");
    await expectToast(page, "Device clock synced with current system time.");

    // Assign the bedroom's monitor to Bob, chosen in its drop-down.
    const bedroom = row(page, "sim-bedroom");
    await bedroom.getByRole("button", { name: /^Person for/ }).click();
    await page.getByRole("option", { name: "Bob" }).click();
    await bedroom.getByRole("button", { name: "Assign" }).click();
    await bedroom.getByText("Assigned to: Bob").waitFor();
    await bedroom.getByText("Connected").waitFor();

    await menuAction(page, "sim-bedroom", "Remove assignment");
    await expectToast(page, "Removed profile assignment from 'HEM-7600T'.");
    await bedroom.getByText("Needs setup").waitFor();

    // A disabled monitor offers "Enable" twice and no assignment to remove.
    await menuAction(page, "sim-spare", "Disable");
    const spare = row(page, "sim-spare");
    await spare.getByText("Disabled", { exact: true }).waitFor();
    await spare.getByRole("button", { name: "Enable" }).waitFor();
    await screenshot(page, "devices-three-states");
    await assertAccessible(page, "devices-three-states");
    await spare.getByRole("button", { name: /^More actions/ }).click();
    await eventually(() => page.getByRole("menuitem").allInnerTexts(), ["Re-pair", "Sync time", "Enable"]);
    await page.keyboard.press("Escape");
    await menuAction(page, "sim-spare", "Enable");
    await spare.getByText("Needs setup").waitFor();

    // Re-pairing answers through the core; nothing but the row's own state changes.
    const paired = answerOf(page, "pair_omron_device");
    await menuAction(page, "sim-kitchen", "Re-pair");
    assert.equal((await paired).ok, true);
    await kitchen.getByRole("button", { name: "Sync now" }).and(page.locator(":not([disabled])")).waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("the add-device dialog scans and pairs, and its button turns into Re-pair", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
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
    await found.getByRole("button", { name: "Pair" }).waitFor(slowWait);
    await found.getByText("-60 dBm").waitFor();
    await found.getByText("Omron Evolv").waitFor();
    await screenshot(page, "devices-add-dialog");
    await assertAccessible(page, "devices-add-dialog");
    await found.getByRole("button", { name: "Pair" }).click();
    await found.getByRole("button", { name: "Re-pair" }).waitFor(slowWait);
    await dialog.getByRole("button", { name: "Close" }).click();
    await row(page, "sim-bedroom").getByText("Needs setup").waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a sync against a slow monitor shows how far it has got", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  await household(server);
  // Each write and each answer packet takes 15 ms: a full read then lasts several seconds.
  await server.sim({ ble_id: "sim-kitchen", latency_ms: 15 });
  const { page, errors, close } = await openDevices(browser, server);
  try {
    const kitchen = row(page, "sim-kitchen");
    // Every text the row's progress line shows, recorded by the page itself as it changes.
    await page.evaluate(() => {
      const seen = new Set();
      window.progressSeen = seen;
      const target = document.querySelector('[data-device-row="sim-kitchen"]');
      new MutationObserver(() => {
        const line = target.querySelector('[role="status"]');
        if (line?.textContent) seen.add(line.textContent);
      }).observe(target, { subtree: true, childList: true, characterData: true });
    });
    const syncAnswer = answerOf(page, "sync_omron_device");
    await kitchen.getByRole("button", { name: "Sync now" }).click();
    assert.equal((await syncAnswer).ok, true);
    const seen = new Set(await page.evaluate(() => [...window.progressSeen]));
    assert.ok(seen.size >= 2, `progress texts seen: ${[...seen].join(" | ")}`);
    assert.ok(
      [...seen].some((text) => /^Reading records \d+\/50$/.test(text)),
      `progress texts seen: ${[...seen].join(" | ")}`,
    );
    await screenshot(page, "devices-after-progress");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
