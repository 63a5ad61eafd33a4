import assert from "node:assert/strict";
import { mkdtemp, readFile, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import path from "node:path";
import { after, before, test } from "node:test";
import { launchBrowser, openPage } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor, readingSeries } from "../helpers/fixtures.mjs";
import { pdfImages, pdfWords, renderPages } from "../helpers/pdf.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

// Helvetica's descender reaches 0.21 of the size below the baseline; poppler's word box ends there.
function assertBaseline(word, baseline, size, what) {
  assert.ok(word, `${what} is on the page`);
  const below = word.yMax - baseline;
  assert.ok(
    below > 0 && below < 0.3 * size,
    `${what}: box ${word.yMin}-${word.yMax} does not sit on baseline ${baseline}`,
  );
}

function wordAt(words, text, x) {
  return words.find((w) => w.text === text && Math.abs(w.xMin - x) < 0.5);
}

test("a person's 21 readings export as a two-page report, downloaded by the browser in the dev server", async () => {
  const readings = readingSeries(new Date(), 21, 7 * 3_600_000);
  const server = await startDevServer({ scenario: monitorScenario(readings) });
  const folder = await mkdtemp(path.join(tmpdir(), "moravelle-report-"));
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const personId = await personWithSyncedMonitor(server, "Mom");
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.getByText("21 readings", { exact: true }).waitFor();

    // The chart names each of the six days once, in the view and so in the picture the report takes of it.
    await page.locator(".recharts-line-curve").first().waitFor();
    const days = await page
      .locator(".recharts-xAxis-tick-labels .recharts-cartesian-axis-tick-value")
      .allTextContents();
    assert.ok(days.length >= 2, `axis labels: ${days.join(", ")}`);
    assert.equal(new Set(days).size, days.length, `axis labels: ${days.join(", ")}`);

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export PDF" }).click();
    const file = await download;
    await page.locator("[data-sonner-toast]").filter({ hasText: "PDF downloaded." }).waitFor();
    const today = new Date().toISOString().slice(0, 10); // the browser runs in UTC
    assert.equal(file.suggestedFilename(), `moravelle-mom-readings-${today}.pdf`);
    const pdf = path.join(folder, file.suggestedFilename());
    await file.saveAs(pdf);
    assert.equal((await readFile(pdf)).subarray(0, 5).toString(), "%PDF-");
    await renderPages(pdf, "report");

    const pages = await pdfWords(pdf);
    assert.equal(pages.length, 2);
    const [first, second] = pages;
    assertBaseline(wordAt(first, "Moravelle", 40), 44, 18, "the header");
    for (const [label, y] of [
      ["Profile:", 70],
      ["Range:", 86],
      ["Generated:", 102],
      ["Average", 126],
      ["Average", 142],
      ["Total", 158],
    ]) {
      assertBaseline(
        first.find((w) => w.text === label && Math.abs(w.xMin - 40) < 0.5 && Math.abs(w.yMax - y) < 4),
        y,
        10,
        `summary line ${label}`,
      );
    }
    assert.ok(first.some((w) => w.text === "Mom"));
    assert.ok(
      first.some((w) => w.text === "21" && w.yMax > 158 && w.yMax < 162),
      "Total readings: 21",
    );

    // The chart was captured as a picture, not replaced by the placeholder.
    assert.equal((await pdfImages(pdf)).length, 1);
    assert.ok(!first.some((w) => w.text === "unavailable"));

    const columns = [
      ["Time", 58],
      ["BP", 222],
      ["Category", 286],
      ["Pulse", 386],
      ["Device", 448],
    ];
    for (const [label, x] of columns) {
      assert.ok(wordAt(first, label, x), `first page column ${label} at x ${x}`);
      assertBaseline(wordAt(second, label, x), 40 + 18, 10, `second page column ${label}`);
    }
    for (const words of pages) assertBaseline(wordAt(words, "Generated", 40), 774, 9, "footer");
    assert.ok(!second.some((w) => w.text === "Profile:"), "no summary on a continuation page");

    // Every reading once, newest first, the rows 26 points apart.
    const pressures = pages.flatMap((words) => words.filter((w) => /^\d+\/\d+$/.test(w.text) && w.xMin > 200));
    assert.deepEqual(
      pressures.map((w) => w.text),
      readings.map((r) => `${r.systolic}/${r.diastolic}`),
    );
    // Each row's time is its full date and time, which stays true when the paper is read days later.
    const rowTimes = pages.flatMap((words) =>
      words
        .filter((w) => /^\d+\/\d+$/.test(w.text) && w.xMin > 200)
        .map((pressure) =>
          words
            .filter((w) => w.xMin >= 57 && w.xMax < 222 && Math.abs(w.yMax - pressure.yMax) < 1)
            .map((w) => w.text)
            .join(" "),
        ),
    );
    const dateTime = { month: "short", day: "numeric", year: "numeric", hour: "numeric", minute: "2-digit" };
    assert.deepEqual(
      rowTimes,
      readings.map((r) =>
        new Date(`${r.taken_at}Z`).toLocaleString("en-US", { ...dateTime, timeZone: "UTC" }).replace(/\s+/g, " "),
      ),
    );
    assert.ok(!pages.flat().some((w) => /^(Today|Yesterday)$/.test(w.text)), "no relative day on paper");

    const onSecond = second.filter((w) => /^\d+\/\d+$/.test(w.text));
    assertBaseline(onSecond[0], 40 + 27 + 17, 10, "first row of the second page");
    assertBaseline(onSecond[1], 40 + 27 + 26 + 17, 10, "second row of the second page");
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
    await rm(folder, { recursive: true, force: true });
  }
});
