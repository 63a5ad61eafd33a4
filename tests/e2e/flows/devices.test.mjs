import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, linkWait, openPage, screenshot } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { eventually } from "../helpers/eventually.mjs";
import { readingsBefore } from "../helpers/fixtures.mjs";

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
      linkWait,
    )
    .then((response) => response.json());
}

/** Runs SQL on the store beside the running core, as another program on the machine could. */
const sqlite = (database, sql) => promisify(execFile)("sqlite3", [database, sql]);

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

/** Re-pairs from the row's menu, through the step that asks for pairing mode first. */
async function repair(page, bleId) {
  await menuAction(page, bleId, "Re-pair");
  const step = page.getByRole("dialog", { name: /^Re-pair / });
  await step.getByText(/hold the Bluetooth\/Transfer button/).waitFor();
  await step.getByRole("button", { name: "Re-pair" }).click();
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
    await kitchen.getByText("Assigned to Ann").waitFor();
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
    await kitchen.getByText("Last synced just now").waitFor();
    const synced = await server.invoke("get_home_cards");
    assert.equal(synced.find((card) => card.person_id === ann).latest.systolic, readings[0].systolic);

    await menuAction(page, "sim-kitchen", "Sync time");
    await expectToast(page, "Device clock synced with current system time.");

    // Assign the bedroom's monitor to Bob, chosen in its drop-down.
    const bedroom = row(page, "sim-bedroom");
    await bedroom.getByRole("button", { name: /^Person for/ }).click();
    await page.getByRole("option", { name: "Bob" }).click();
    await bedroom.getByRole("button", { name: "Assign" }).click();
    await bedroom.getByText("Assigned to Bob").waitFor();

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
    await repair(page, "sim-kitchen");
    assert.equal((await paired).ok, true);
    await kitchen.getByRole("button", { name: "Sync now" }).and(page.locator(":not([disabled])")).waitFor();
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

/** Every call of `cmd` the page sends from now on. */
function callsOf(page, cmd) {
  const seen = [];
  page.on("request", (request) => {
    if (request.url().endsWith("/invoke") && JSON.parse(request.postData() ?? "{}").cmd === cmd) seen.push(request);
  });
  return seen;
}

test("a sync ends in its toast, and while it runs its row starts nothing else", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  await household(server);
  // Slow enough that the row is seen busy.
  await server.sim({ ble_id: "sim-kitchen", latency_ms: 10 });
  const { page, errors, close } = await openDevices(browser, server);
  try {
    const syncs = callsOf(page, "sync_omron_device");
    const kitchen = row(page, "sim-kitchen");
    await kitchen.getByRole("button", { name: "Sync now" }).dblclick();
    await kitchen
      .getByRole("button", { name: /Sync now/ })
      .and(page.locator("[disabled]"))
      .waitFor();
    await kitchen.getByRole("button", { name: /^More actions/ }).click();
    for (const item of ["Re-pair", "Sync time", "Remove assignment", "Disable"]) {
      assert.equal(await page.getByRole("menuitem", { name: item }).getAttribute("aria-disabled"), "true", item);
    }
    await screenshot(page, "devices-row-busy");
    await assertAccessible(page, "a busy row's menu");
    await page.keyboard.press("Escape");
    // Other monitors stay free meanwhile.
    assert.equal(await row(page, "sim-bedroom").getByRole("button", { name: "Assign" }).isEnabled(), true);
    await menuAction(page, "sim-spare", "Disable");
    await row(page, "sim-spare").getByText("Disabled", { exact: true }).waitFor();

    await expectToast(
      page,
      `Sync complete. ${readings.length} records read, ${readings.length} new readings inserted.`,
    );
    await kitchen.getByRole("button", { name: "Sync now" }).and(page.locator(":not([disabled])")).waitFor();
    assert.equal(syncs.length, 1, "a double click sends one sync");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a failed re-pair is told where the user is, and the add-device dialog opens clean", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  await household(server);
  // The monitor never lets the link connect.
  await server.sim({ ble_id: "sim-kitchen", faults: { connect_timeout: true } });
  const { page, errors, close } = await openDevices(browser, server);
  try {
    await repair(page, "sim-kitchen");
    const toast = page.locator('[data-sonner-toast][data-type="error"]');
    await toast.waitFor(linkWait);
    // The advice leads, the core's own words follow.
    assert.equal(
      (await toast.locator("[data-title]").innerText()).trim(),
      "Connection timed out. Try moving closer to the device and syncing again.",
    );
    assert.match(
      await toast.locator("[data-description]").innerText(),
      /^CONNECT_TIMEOUT: timed out after \d+s while connecting during pairing/,
    );
    await assertAccessible(page, "a failed re-pair's toast");
    await screenshot(page, "devices-repair-failed");

    await page.getByRole("button", { name: "Add device" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("No devices found yet").waitFor();
    assert.equal(await dialog.getByRole("alert").count(), 0);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a devices list that cannot be read shows why and a Retry, never an empty list", async () => {
  const server = await startDevServer({ scenario, env: quickLink });
  await household(server);
  const database = path.join(server.home, "data", "Moravelle", "moravelle.sqlite");
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.getByRole("navigation", { name: "Main" }).waitFor();
    // The monitors' table is set aside behind a view the store cannot read.
    await sqlite(
      database,
      "ALTER TABLE omron_paired_devices RENAME TO set_aside; CREATE VIEW omron_paired_devices AS SELECT * FROM missing;",
    );
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Devices" }).click();
    await page.getByText("Could not load devices").waitFor();
    assert.equal(await page.getByText("No devices paired").count(), 0);
    await screenshot(page, "devices-load-failed");
    await assertAccessible(page, "a failed devices load");

    await sqlite(database, "DROP VIEW omron_paired_devices; ALTER TABLE set_aside RENAME TO omron_paired_devices;");
    await page.getByRole("button", { name: "Retry" }).click();
    await page.getByText("Your devices").waitFor();
    await row(page, "sim-kitchen").getByText("Assigned to Ann").waitFor();
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
