import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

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
    await assertAccessible(page, "the reset confirmation");
    // The toast shows only until the page restarts, so the page itself reports every toast it shows.
    const toasts = new Set();
    await page.exposeFunction("reportToast", (text) => toasts.add(text));
    await page.evaluate(() =>
      new MutationObserver(() => {
        for (const toast of document.querySelectorAll("[data-sonner-toast]")) window.reportToast(toast.textContent);
      }).observe(document.body, { subtree: true, childList: true, characterData: true }),
    );
    const reloaded = page.waitForEvent("load");
    await dialog.getByRole("button", { name: "Reset local data" }).click();
    await reloaded;
    assert.ok(
      [...toasts].some((text) => text.includes("Local data cleared. Restarting Moravelle...")),
      [...toasts].join(" | "),
    );
    // The page started afresh on the empty store, so the first-run wizard opens.
    await page.getByText("Who are you tracking?").waitFor();
    assert.equal(await page.locator("[data-person-card]").count(), 0);
    assert.deepEqual(await server.invoke("get_home_cards"), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
