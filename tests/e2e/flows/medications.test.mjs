import assert from "node:assert/strict";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor } from "../helpers/fixtures.mjs";
import { pdfPages, renderPages } from "../helpers/pdf.mjs";

const DAY = 86_400_000;

/** The UTC date `days` days from today: the browser and the monitor's clock both run in UTC here. */
const dayFromToday = (days) => new Date(Date.now() + days * DAY).toISOString().slice(0, 10);

/** A date as the page shows it in en-US, e.g. "Mar 5, 2026". */
const shownDate = (date) =>
  new Date(`${date}T00:00:00Z`).toLocaleDateString("en-US", {
    month: "short",
    day: "numeric",
    year: "numeric",
    timeZone: "UTC",
  });

/** A morning reading at 07:00 and an evening one at 19:00 on each of the days `first` to `last` from today. */
const twiceDaily = (first, last, morning, evening) =>
  Array.from({ length: last - first + 1 }, (_, i) => dayFromToday(first + i)).flatMap((date) => [
    { taken_at: `${date}T07:00:00`, systolic: morning[0], diastolic: morning[1], pulse: 70 },
    { taken_at: `${date}T19:00:00`, systolic: evening[0], diastolic: evening[1], pulse: 70 },
  ]);

// Ramipril starts 40 days ago. The week before (days -47 to -41, the first left out) averages 148/92
// over 12 readings; days 24 to 30 after the start (-16 to -10) average 136/84 over 12.
const start = -40;
const history = [...twiceDaily(-47, -41, [150, 94], [146, 90]), ...twiceDaily(-16, -10, [138, 86], [134, 82])];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function toast(page, text) {
  await page.locator("[data-sonner-toast]").filter({ hasText: text }).first().waitFor();
}

test("a medication is added, refused beside its field, changed and stopped; the chart marks it and the report lists it", async () => {
  const server = await startDevServer({ scenario: monitorScenario(history.toReversed()) });
  const folder = await mkdtemp(path.join(tmpdir(), "moravelle-medications-"));
  const { page, errors, close } = await openPage(browser, server.url, { height: 1400 });
  try {
    const personId = await personWithSyncedMonitor(server, "Ann");
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).click();
    const panel = page.getByRole("region", { name: "Medications" });
    await panel.getByText("No medication is recorded as taken now.").waitFor();

    await panel.getByRole("button", { name: "Add medication" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByLabel("Dose").fill("5 mg");
    await dialog.getByLabel("Started on").fill(dayFromToday(start));
    await dialog.getByRole("button", { name: "Add medication" }).click();
    await dialog.getByText("Name cannot be empty.").waitFor();
    const described = await dialog.getByLabel("Name").getAttribute("aria-describedby");
    assert.equal(await page.locator(`[id="${described}"]`).innerText(), "Name cannot be empty.");
    assert.deepEqual(await server.invoke("list_medications", { personId }), []);
    await assertAccessible(page, "the add-medication dialog with its error");

    await dialog.getByLabel("Name").fill("Ramipril");
    await dialog.getByRole("button", { name: "Add medication" }).click();
    await toast(page, "Medication added.");
    const section = (heading) => panel.getByRole("heading", { name: heading }).locator("xpath=following-sibling::*[1]");
    await section("Taken now").getByText("Ramipril").waitFor();
    assert.deepEqual((await section("Changes in the last 12 months").innerText()).split("\n").filter(Boolean), [
      `${shownDate(dayFromToday(start))} Started Ramipril 5 mg`,
      "Average before: 148/92 (12 readings). Average after: 136/84 (12 readings).",
    ]);

    await panel.getByRole("button", { name: "Actions for Ramipril 5 mg" }).click();
    await page.getByRole("menuitem", { name: "Change dose…" }).click();
    await dialog.getByLabel("New dose").fill("10 mg");
    await dialog.getByLabel("Changed on").fill(dayFromToday(-7));
    await dialog.getByRole("button", { name: "Change dose" }).click();
    await toast(page, "Dose changed.");
    await section("Taken now").getByText("10 mg").waitFor();
    await section("Earlier").getByText("5 mg").waitFor();
    // The dose changed too recently for a week after it; the week before it has too few readings.
    await section("Changes in the last 12 months")
      .getByText(
        "Average before: not enough readings (8 readings). Average after: no complete week 14 or more days after the change.",
      )
      .waitFor();

    await panel.getByRole("button", { name: "Actions for Ramipril 10 mg" }).click();
    await page.getByRole("menuitem", { name: "Stop…" }).click();
    await dialog.getByLabel("Stopped on").fill(dayFromToday(1));
    await dialog.getByRole("button", { name: "Stop medication" }).click();
    await dialog.getByText("Stopped on cannot be in the future.").waitFor();
    await dialog.getByLabel("Stopped on").fill(dayFromToday(0));
    await dialog.getByRole("button", { name: "Stop medication" }).click();
    await toast(page, "Medication stopped.");
    await section("Taken now").getByText("No medication is recorded as taken now.").waitFor();
    const periods = await server.invoke("list_medications", { personId });
    assert.deepEqual(
      periods.map((p) => [p.dose, p.started_on, p.stopped_on]),
      [
        ["10 mg", dayFromToday(-7), dayFromToday(0)],
        ["5 mg", dayFromToday(start), dayFromToday(-8)],
      ],
    );
    assert.deepEqual(
      (await server.invoke("get_medication_changes", { personId })).map((c) => c.kind),
      ["stop", "change", "start"],
    );
    await assertAccessible(page, "the person view with medications");
    await panel.scrollIntoViewIfNeeded();
    await screenshot(page, "medications-panel");

    // Over 90 days the chart shows days -47 to -10: only the start lies inside them.
    await page.getByRole("button", { name: "90d" }).click();
    await page.getByText("28 readings", { exact: true }).waitFor();
    const marks = page.locator("[data-medication-mark]");
    await marks.first().waitFor();
    assert.deepEqual(await marks.evaluateAll((all) => all.map((m) => m.dataset.medicationMark)), [dayFromToday(start)]);
    const label = await marks.first().getAttribute("aria-label");
    assert.equal(label, `${shownDate(dayFromToday(start))}: Started Ramipril 5 mg`);
    await marks.first().focus();
    await page.locator(".medication-marks text").filter({ hasText: "Started Ramipril 5 mg" }).waitFor();
    await page.locator(".recharts-wrapper").scrollIntoViewIfNeeded();
    await screenshot(page, "medications-chart-mark");
    await marks.first().blur();

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export PDF" }).click();
    const file = await download;
    const pdf = path.join(folder, file.suggestedFilename());
    await file.saveAs(pdf);
    await renderPages(pdf, "medications-report");
    const text = (await pdfPages(pdf)).join("\n");
    for (const line of [
      "Medications",
      "Taken during this period",
      `Ramipril 5 mg (Morning), ${shownDate(dayFromToday(start))} to ${shownDate(dayFromToday(-8))}`,
      "Changes during this period",
      `${shownDate(dayFromToday(start))}: Started Ramipril 5 mg`,
      "Average before: 148/92 (12 readings). Average after: 136/84 (12 readings).",
    ])
      assert.ok(text.includes(line), `the report says "${line}":\n${text}`);
    // The dose change and the stop came after the report's last reading.
    assert.ok(!text.includes("changed to 10 mg"), text);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
    await rm(folder, { recursive: true, force: true });
  }
});
