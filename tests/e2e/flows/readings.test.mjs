import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { quickLink, startDevServer } from "../helpers/devServer.mjs";
import { eventually } from "../helpers/eventually.mjs";
import { monitorId, monitorScenario, personWithSyncedMonitor, readingsBefore } from "../helpers/fixtures.mjs";

const now = new Date();
const readings = readingsBefore(now);
// Small waits so a failing gate answers at once instead of after the product's time-out.

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/**
 * A dev server whose monitor is paired, bound to `name` and synced. Null (and the test skipped)
 * while a monitor command the set-up needs is not in the core yet.
 */
async function serverWithSyncedPerson(t, name) {
  const server = await startDevServer({ scenario: monitorScenario(readings), env: quickLink });
  try {
    return { server, personId: await personWithSyncedMonitor(server, name) };
  } catch (failure) {
    await server.stop();
    if (!/^Not implemented yet/.test(failure.message)) throw failure;
    t.skip(failure.message);
    return null;
  }
}

/** Records the arguments of every get_person_readings the page sends. */
function readingsRequests(page) {
  const seen = [];
  page.on("request", (request) => {
    if (!request.url().endsWith("/invoke")) return;
    const body = JSON.parse(request.postData() ?? "{}");
    if (body.cmd === "get_person_readings") seen.push(body.args);
  });
  return seen;
}

test("a synced person shows on the dashboard, the person view, the chart and the table", async (t) => {
  const setUp = await serverWithSyncedPerson(t, "Ann");
  if (!setUp) return;
  const { server, personId } = setUp;
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const requests = readingsRequests(page);
    const card = page.locator(`[data-person-card="${personId}"]`);
    await card.waitFor();
    await page.getByText("1 profile tracked").waitFor();
    const cardText = await card.innerText();
    for (const text of [
      "Ann",
      "Omron 5 Series",
      "Synced",
      "150/85",
      "Stage 2",
      "135.7/83.3",
      "3 readings",
      "70",
      "avg 66",
      "Last reading: 2h ago",
    ]) {
      assert.ok(cardText.includes(text), `card shows ${text}: ${cardText}`);
    }
    await screenshot(page, "dashboard");

    await card.click();
    await page.getByRole("heading", { name: "Ann" }).waitFor();
    await page.getByText("3 readings", { exact: true }).waitFor();
    assert.match(await page.locator("main header").innerText(), /Last synced just now|Last synced \dm ago/);
    const tiles = Object.fromEntries(
      await Promise.all(
        ["Latest BP", "Avg systolic", "Avg diastolic", "Avg pulse"].map(async (label) => [
          label,
          await page.getByText(label, { exact: true }).locator("xpath=preceding-sibling::div[1]").innerText(),
        ]),
      ),
    );
    assert.deepEqual(tiles, { "Latest BP": "150/85", "Avg systolic": "136", "Avg diastolic": "83", "Avg pulse": "66" });

    const rows = page.locator("tbody tr");
    await rows.first().waitFor();
    assert.equal(await rows.count(), 3);
    for (const [index, reading] of readings.slice(0, 3).entries()) {
      const cells = await rows.nth(index).locator("td").allInnerTexts();
      assert.equal(cells[1], `${reading.systolic}/${reading.diastolic}`);
      assert.equal(cells[2], reading.category);
      assert.equal(cells[3], String(reading.pulse));
      assert.equal(cells[4], "Omron 5 Series");
      assert.equal((await rows.nth(index).getAttribute("class")).includes("bg-danger-light"), reading.high);
    }

    // The chart: two curves, both reference lines (120 and 80 lie inside the week's values), two legend dots.
    const chartParts = () =>
      Promise.all(
        [".recharts-line-curve", ".recharts-reference-line", '[data-pdf-legend-dot="true"]'].map((part) =>
          page.locator(part).count(),
        ),
      );
    await eventually(chartParts, [2, 2, 2]);
    await screenshot(page, "person-view");

    // Switching the range reloads with the new period.
    await page.getByRole("button", { name: "30d" }).click();
    await page.getByText("5 readings", { exact: true }).waitFor();
    assert.equal(await rows.count(), 5);
    assert.deepEqual(requests.at(-1), { personId, days: 30, limit: 200 });
    assert.deepEqual(requests[0], { personId, days: 7, limit: 200 });
    assert.equal(await page.getByRole("button", { name: "30d" }).getAttribute("aria-pressed"), "true");

    // A person with readings can only be archived; archiving removes the card.
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Profiles", exact: true }).click();
    const row = page.locator(`[data-profile-row="${personId}"]`);
    await row.getByRole("button", { name: "Archive" }).waitFor();
    assert.equal(await row.getByRole("button", { name: "Delete" }).count(), 0);
    await row.getByRole("button", { name: "Archive" }).click();
    await page.getByRole("dialog").getByText("Archive 'Ann'?").waitFor();
    await page.getByRole("dialog").getByRole("button", { name: "Archive" }).click();
    await page.getByText("Profile archived.").first().waitFor();
    // Nobody is tracked any more and the wizard has not run in this page's life: it opens now.
    await page.getByText("Who are you tracking?").waitFor();
    assert.deepEqual(await server.invoke("get_home_cards"), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("a failed sync shows the mapped message and keeps the view usable", async (t) => {
  const setUp = await serverWithSyncedPerson(t, "Bea");
  if (!setUp) return;
  const { server, personId } = setUp;
  // The monitor goes quiet: the link cannot find it before connecting.
  await server.sim({ ble_id: monitorId, advertising: false });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.getByRole("button", { name: "Sync now" }).click();
    const expected = [
      "Can't find your Omron device. Make sure it's nearby and powered on.",
      "Can't find your monitor. Wake it by pressing the Bluetooth/Transfer button, then try again.",
    ];
    const toast = page.locator("[data-sonner-toast]").filter({ hasText: /Can't find your/ });
    await toast.first().waitFor();
    // The advice leads; the core's own words follow as the detail.
    const advice = (await toast.first().locator("[data-title]").innerText()).trim();
    assert.ok(expected.includes(advice), advice);
    assert.ok((await toast.first().locator("[data-description]").innerText()).trim().length > 0);
    await page.getByRole("button", { name: "Sync now" }).and(page.locator(":not([disabled])")).waitFor();
    const card = (await server.invoke("get_home_cards")).find((c) => c.person_id === personId);
    assert.ok(card.last_error_code, "the failed run is stored on the device");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
