import assert from "node:assert/strict";
import { gunzipSync } from "node:zlib";
import { readFile } from "node:fs/promises";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { monitorId, monitorScenario, personWithSyncedMonitor, readingsBefore } from "../helpers/fixtures.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** The regular files of a tar, by name (ustar headers; every name here is short). */
function untar(bytes) {
  const files = new Map();
  for (let at = 0; at + 512 <= bytes.length;) {
    const header = bytes.subarray(at, at + 512);
    const name = header.subarray(0, 100).toString().replace(/\0.*$/s, "");
    if (!name) break;
    const size = parseInt(header.subarray(124, 136).toString().replace(/\0.*$/s, "").trim(), 8);
    const type = String.fromCharCode(header[156]);
    if (type === "0" || type === "\0") files.set(name, bytes.subarray(at + 512, at + 512 + size));
    at += 512 + Math.ceil(size / 512) * 512;
  }
  return files;
}

test("settings list what the diagnostics file holds, and the dev server's browser downloads it", async () => {
  const readings = readingsBefore(new Date());
  const server = await startDevServer({
    scenario: monitorScenario(readings),
    env: { OMRON_SCAN_GATE_TIMEOUT_MS: "300", OMRON_SCAN_FRESHNESS_MS: "200" },
  });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await personWithSyncedMonitor(server, "Marguerite Okonkwo");
    // The monitor goes quiet, so the next sync fails and the summary has a failed run to show.
    await server.sim({ ble_id: monitorId, advertising: false });
    await server.invoke("sync_omron_device", { bleId: monitorId }).catch(() => undefined);
    await page.reload();
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Settings", exact: true }).click();

    await page.getByRole("button", { name: "Save diagnostics…" }).click();
    const dialog = page.getByRole("dialog");
    const list = dialog.getByRole("list", { name: "Files in the diagnostics archive" });
    await list.getByText("summary.json", { exact: true }).waitFor();
    await list.getByText("logs/moravelle-devserver.log", { exact: true }).waitFor();
    await dialog.getByText("the last 20 sync runs", { exact: false }).waitFor();
    await dialog
      .getByText('Not included: readings, names, notes and pairing keys. People appear as "person 1", "person 2".')
      .waitFor();
    await assertAccessible(page, "the diagnostics dialog");
    await screenshot(page, "diagnostics-dialog");

    const download = page.waitForEvent("download");
    await dialog.getByRole("button", { name: "Save…" }).click();
    const file = await download;
    assert.match(file.suggestedFilename(), /^moravelle-diagnostics-\d{8}-\d{6}\.tar\.gz$/);
    await page.locator("[data-sonner-toast]").filter({ hasText: "Diagnostics downloaded as" }).waitFor();
    await dialog.waitFor({ state: "detached" });

    const files = untar(gunzipSync(await readFile(await file.path())));
    const folder = file.suggestedFilename().replace(/\.tar\.gz$/, "");
    assert.deepEqual([...files.keys()].sort(), [`${folder}/logs/moravelle-devserver.log`, `${folder}/summary.json`]);
    const summary = JSON.parse(files.get(`${folder}/summary.json`).toString());
    assert.equal(summary.paired_monitors[0].bound_person_name, "person 1");
    assert.equal(summary.sync_runs[0].overall_status, "failed");
    assert.equal(summary.sync_runs[0].devices[0].person, "person 1");
    for (const [name, content] of files) {
      const text = content.toString();
      for (const secret of ["Marguerite", "Okonkwo", ...readings.map((reading) => reading.taken_at)])
        assert.equal(text.includes(secret), false, `${secret} in ${name}`);
    }
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
