import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { promisify } from "node:util";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { devServerBinary, startDevServer } from "../helpers/devServer.mjs";
import { monitorId, monitorScenario, personWithSyncedMonitor } from "../helpers/fixtures.mjs";
import { pdfPages, renderPages } from "../helpers/pdf.mjs";

const varnolite = path.resolve(path.dirname(devServerBinary), "../cli/varnolite");

/** The same pressure at each of `times` on each of `dates`. */
function readingsAt(dates, times, systolic, diastolic, pulse) {
  return dates.flatMap((date) => times.map((time) => ({ taken_at: `${date}T${time}`, systolic, diastolic, pulse })));
}

const days = (first, last) =>
  Array.from({ length: last - first + 1 }, (_, i) => `2026-03-${String(first + i).padStart(2, "0")}`);

// The week ending Mar 12: Mar 6 is left out; six days of two morning and two evening readings remain.
// The week before it has one reading on Feb 28 (left out) and a morning reading on each of Mar 1 to 5.
const history = [
  ...readingsAt(["2026-02-28"], ["07:00:00"], 150, 95, 80),
  ...readingsAt(days(1, 5), ["07:00:00"], 120, 78, 60),
  ...readingsAt(["2026-03-06"], ["07:00:00", "07:01:00", "20:00:00", "20:01:00"], 160, 100, 80),
  ...readingsAt(days(7, 12), ["07:00:00"], 132, 84, 64),
  ...readingsAt(days(7, 12), ["07:01:00"], 134, 86, 66),
  ...readingsAt(days(7, 12), ["20:00:00"], 138, 88, 70),
  ...readingsAt(days(7, 12), ["20:01:00"], 140, 90, 72),
];

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("the person view's measurement week, week by week, after a sync, in the report and in varnolite", async () => {
  const server = await startDevServer({ scenario: monitorScenario(history) });
  const folder = await mkdtemp(path.join(tmpdir(), "moravelle-week-"));
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const personId = await personWithSyncedMonitor(server, "Ann");
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).click();
    const week = page.getByRole("region", { name: "Home blood pressure" });
    await week.getByText("Week ending Mar 12, 2026").waitFor();
    const tile = async (label) => (await week.getByText(label, { exact: true }).locator("..").innerText()).split("\n");

    // The figures, hand-computed: 24 readings averaging 136/87, the mornings 133/85 and the evenings 139/89.
    await week.getByText("At or above the home threshold (135/85)").waitFor();
    await week.getByText("Talk to your doctor about these readings.").waitFor();
    await week.getByText("24 readings on 6 days, first day left out").waitFor();
    assert.deepEqual(await tile("Home average"), ["136/87", "Home average", "pulse 68"]);
    assert.deepEqual(await tile("Morning"), ["133/85", "Morning", "12 readings, pulse 65"]);
    assert.deepEqual(await tile("Evening"), ["139/89", "Evening", "12 readings, pulse 71"]);
    const strip = week.getByRole("list", { name: "Measurement days" }).getByRole("listitem");
    assert.equal(await strip.count(), 7);
    assert.match(await strip.first().innerText(), /Fri\s+Mar 6[\s\S]*Left out/);
    assert.doesNotMatch(await strip.nth(1).innerText(), /Left out/);
    assert.equal(await week.getByText("Evening measured").count(), 7);

    await week.getByText("How to measure").click();
    await week.getByText(/two readings about a minute apart/).waitFor();
    await assertAccessible(page, "the measurement week");
    await screenshot(page, "person-view-week");

    // The week before: not enough readings, and how many are missing.
    await week.getByRole("button", { name: "Previous week" }).click();
    await week.getByText("Week ending Mar 5, 2026").waitFor();
    await week.getByText("Not enough readings yet").waitFor();
    await week.getByText("7 more readings needed").waitFor();
    await week.getByText("5 readings on 5 days, first day left out").waitFor();
    assert.ok(await week.getByText(/two readings about a minute apart/).isVisible(), "How to measure stays open");
    assert.deepEqual(await tile("Evening"), ["--/--", "Evening", "No readings"]);
    await assertAccessible(page, "an insufficient measurement week");
    await screenshot(page, "person-view-week-insufficient");
    await week.getByRole("button", { name: "Next week" }).click();
    await week.getByText("Week ending Mar 12, 2026").waitFor();
    assert.equal(await week.getByRole("button", { name: "Next week" }).isDisabled(), true);

    // A new morning reading moves the latest week on by a day once synced.
    const monitor = (await server.sim()).monitors.find((m) => m.ble_id === monitorId);
    await server.sim({
      ble_id: monitorId,
      user1: [...monitor.user1, { taken_at: "2026-03-13T07:00:00", systolic: 132, diastolic: 84, pulse: 64 }],
    });
    await page.getByRole("button", { name: "Sync now" }).click();
    await week.getByText("Week ending Mar 13, 2026").waitFor();
    await week.getByText("21 readings on 6 days, first day left out").waitFor();
    // 2852 / 21 = 135.8, 1824 / 21 = 86.9, 1424 / 21 = 67.8.
    assert.deepEqual(await tile("Home average"), ["135.8/86.9", "Home average", "pulse 67.8"]);

    // The command, varnolite and the report read the same week from the same store.
    const summary = await server.invoke("get_home_bp_summary", { personId });
    assert.deepEqual(summary.average, { systolic: 135.8, diastolic: 86.9, pulse: 67.8, pulse_count: 21 });
    const { stdout } = await promisify(execFile)(varnolite, ["summary", "--person", "Ann", "--json"], {
      env: { ...process.env, HOME: server.home, XDG_DATA_HOME: path.join(server.home, "data") },
    });
    assert.deepEqual(JSON.parse(stdout), summary);

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export PDF" }).click();
    const file = await download;
    const pdf = path.join(folder, "report.pdf");
    await file.saveAs(pdf);
    await renderPages(pdf, "report-home-week");
    const pages = await pdfPages(pdf);
    const block = pages.find((text) => text.includes("Home blood pressure"));
    assert.ok(block, "the report has the home block");
    assert.ok(pages.indexOf(block) === pages.length - 1, "the block comes last, after the table");
    for (const line of [
      "Period: Mar 7, 2026 - Mar 13, 2026",
      "21 readings on 6 days, first day left out (Mar 7, 2026)",
      "Home average: 135.8/86.9 mmHg, pulse 67.8 bpm",
      "Morning (04:00–11:59): 132.9/84.9 mmHg, pulse 64.9 bpm, 11 readings",
      "Evening (18:00–23:59): 139/89 mmHg, pulse 71 bpm, 10 readings",
      "Status: At or above the home threshold (135/85)",
      "Talk to your doctor about these readings.",
      "Home threshold: 135/85 mmHg (systolic or diastolic at or above it)",
      "Averages follow the home-measurement protocol: first day left out, morning 04:00–11:59, evening 18:00–23:59.",
    ]) {
      assert.ok(block.includes(line), `the block says "${line}":\n${block}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
    await rm(folder, { recursive: true, force: true });
  }
});
