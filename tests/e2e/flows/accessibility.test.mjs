import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor, wallClock } from "../helpers/fixtures.mjs";

// Enough readings in a week that the readings table scrolls.
const now = Date.now();
const weekOfReadings = Array.from({ length: 30 }, (_, index) => ({
  taken_at: wallClock(new Date(now - (index + 1) * 5 * 3_600_000)),
  systolic: 118 + (index % 25),
  diastolic: 76 + (index % 12),
  pulse: 60 + (index % 10),
}));

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

test("the dashboard, person view, profiles and details screens have no serious accessibility violation", async () => {
  const server = await startDevServer({ scenario: monitorScenario(weekOfReadings) });
  const { page, close } = await openPage(browser, server.url);
  try {
    // An empty store opens the first-run wizard; its steps are checked with the journey through it.
    await page.getByText("Who are you tracking?").waitFor();

    const personId = await personWithSyncedMonitor(server, "Ann");
    await page.reload();
    await page.locator(`[data-person-card="${personId}"]`).waitFor();
    await assertAccessible(page, "the dashboard");

    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.locator("tbody tr").first().waitFor();
    await page.locator(".recharts-line-curve").first().waitFor();
    await assertAccessible(page, "the person view");
    await page.getByRole("region", { name: "Readings" }).focus();
    await page.keyboard.press("PageDown");
    await page.waitForFunction(() => document.querySelector('[role="region"]').scrollTop > 0);
    await screenshot(page, "person-view-table-focused");

    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Profiles", exact: true }).click();
    await page.getByText("1 active profile", { exact: true }).waitFor();
    await assertAccessible(page, "the profiles screen");
    await page.getByRole("button", { name: "Archive" }).click();
    await page.getByRole("dialog").getByText("Archive 'Ann'?").waitFor();
    await assertAccessible(page, "the archive confirmation");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });
    // The whole row is one button that the keyboard reaches before the row's own icon buttons.
    await page.getByRole("button", { name: "Create profile" }).focus();
    await page.keyboard.press("Tab");
    await screenshot(page, "profiles-row-focused");
    await page.keyboard.press("Enter");
    await page.getByRole("heading", { name: "Ann" }).waitFor();
    const profiles = page
      .getByRole("navigation", { name: "Main" })
      .getByRole("button", { name: "Profiles", exact: true });
    await profiles.click();
    // A click anywhere on the row, away from its name, opens the person too.
    const row = page.locator("[data-profile-row]");
    const { width } = await row.boundingBox();
    await row.click({ position: { x: width * 0.6, y: 8 } });
    await page.getByRole("heading", { name: "Ann" }).waitFor();
    await profiles.click();

    await page.getByRole("button", { name: "Create profile" }).click();
    await page.getByRole("dialog").getByPlaceholder("e.g. Mom").waitFor();
    await assertAccessible(page, "the create dialog");
    await page.keyboard.press("Escape");
    await page.getByRole("dialog").waitFor({ state: "detached" });

    await page.getByRole("button", { name: "Edit" }).click();
    await page.getByLabel("Display Name").waitFor();
    await assertAccessible(page, "the profile details");
  } finally {
    await close();
    await server.stop();
  }
});
