import assert from "node:assert/strict";
import { readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorScenario, personWithSyncedMonitor, readingsBefore } from "../helpers/fixtures.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/**
 * Every toast text the page shows from now on. A toast that announces a restart shows only until
 * the page reloads, too briefly to wait for on a busy machine, so the page itself reports it.
 */
async function recordToasts(page) {
  const toasts = new Set();
  await page.exposeFunction("reportToast", (text) => toasts.add(text));
  await page.evaluate(() =>
    new MutationObserver(() => {
      for (const toast of document.querySelectorAll("[data-sonner-toast]")) window.reportToast(toast.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true }),
  );
  return toasts;
}

function assertToastShown(toasts, text) {
  assert.ok(
    [...toasts].some((shown) => shown.includes(text)),
    [...toasts].join(" | "),
  );
}

test("settings show the version, report a failed update check and reset to an empty store", async () => {
  const server = await startDevServer();
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await server.invoke("ensure_app_db");
    await server.invoke("create_profile", { name: "Ann" });
    await page.reload();
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings", exact: true }).click();
    await page.getByText("Current version: 0.1.6").waitFor();
    await assertAccessible(page, "the settings screen");
    await screenshot(page, "settings");

    // Without a release endpoint the check fails; the toast shows the core's text as the page maps it.
    const failure = await server.invoke("check_for_updates").then(
      () => null,
      (error) => error.message,
    );
    if (failure !== null) {
      await page.getByRole("button", { name: "Check for updates" }).click();
      await page.locator("[data-sonner-toast]").filter({ hasText: failure }).waitFor();
      await page.getByRole("button", { name: "Check for updates", disabled: false }).waitFor();
    }

    await page.getByRole("button", { name: "Reset local data" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByText("Reset local data?").waitFor();
    await dialog.getByText("Moravelle first keeps a copy in its backups folder", { exact: false }).waitFor();
    await assertAccessible(page, "the reset confirmation");
    const toasts = await recordToasts(page);
    const reloaded = page.waitForEvent("load");
    await dialog.getByRole("button", { name: "Reset local data" }).click();
    await reloaded;
    assertToastShown(toasts, "Local data cleared. Restarting Moravelle...");
    // The page started afresh on the empty store, so the first-run wizard opens.
    await page.getByText("Who are you tracking?").waitFor();
    assert.equal(await page.locator("[data-person-card]").count(), 0);
    assert.deepEqual(await server.invoke("get_home_cards"), []);
    const kept = await readdir(path.join(server.home, "data", "Moravelle", "backups"));
    assert.equal(kept.filter((name) => name.startsWith("moravelle-before-reset-")).length, 1, kept.join(", "));
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("settings back the data up to a file and restore it, refusing a file that is not a backup", async () => {
  const readings = readingsBefore(new Date());
  const server = await startDevServer({ scenario: monitorScenario(readings) });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    const personId = await personWithSyncedMonitor(server, "Ann");
    const backup = path.join(server.home, "ann-backup.sqlite");
    const notes = path.join(server.home, "notes.txt");
    await writeFile(notes, "taken_at,systolic\n");
    await page.reload();
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings", exact: true }).click();

    // The dev server has no file dialog, so the page asks for the path.
    await page.getByRole("button", { name: "Back up…" }).click();
    const backupDialog = page.getByRole("dialog", { name: "Back up" });
    await backupDialog.getByLabel("File path").fill(backup);
    await backupDialog.getByRole("button", { name: "Back up" }).click();
    await page
      .locator("[data-sonner-toast]")
      .filter({ hasText: `Backup saved to ${backup}` })
      .waitFor();
    await backupDialog.waitFor({ state: "detached" });
    await screenshot(page, "settings-backups");

    await server.invoke("create_profile", { name: "Bo" });
    await page.getByRole("button", { name: "Restore from backup…" }).click();
    const restoreDialog = page.getByRole("dialog", { name: "Restore from backup?" });
    await restoreDialog.getByLabel("File path").fill(notes);
    await assertAccessible(page, "the restore dialog");
    await screenshot(page, "settings-restore");
    await restoreDialog.getByRole("button", { name: "Restore" }).click();
    await page
      .locator("[data-sonner-toast]")
      .filter({
        hasText: "Cannot restore the backup: 'notes.txt' is not a Moravelle backup. Your data was not changed.",
      })
      .waitFor();
    assert.deepEqual((await server.invoke("get_home_cards")).map((card) => card.person_name).sort(), ["Ann", "Bo"]);

    await restoreDialog.getByLabel("File path").fill(backup);
    const toasts = await recordToasts(page);
    const reloaded = page.waitForEvent("load");
    await restoreDialog.getByRole("button", { name: "Restore" }).click();
    await reloaded;
    assertToastShown(toasts, "Backup restored. Restarting Moravelle...");
    // The page starts again on the restored data: Ann's readings, and no Bo.
    const card = page.locator(`[data-person-card="${personId}"]`);
    await card.waitFor();
    await page.getByText("1 profile tracked").waitFor();
    await card.click();
    await page.getByRole("button", { name: "30d" }).click();
    await page.getByText(`${readings.length} readings`, { exact: true }).waitFor();
    assert.equal(await page.locator("tbody tr").count(), readings.length);
    const kept = await readdir(path.join(server.home, "data", "Moravelle", "backups"));
    assert.equal(kept.filter((name) => name.startsWith("moravelle-before-restore-")).length, 1, kept.join(", "));
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
