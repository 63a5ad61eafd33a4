import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { assertAccessible } from "../helpers/axe.mjs";
import { launchBrowser, openPage, screenshot } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { wallClock } from "../helpers/fixtures.mjs";

const HOUR = 3_600_000;

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

/** A dev server without monitors holding one person; resolves with the server and the person's id. */
async function serverWithPerson(name) {
  const server = await startDevServer();
  await server.invoke("ensure_app_db");
  await server.invoke("create_profile", { name });
  const cards = await server.invoke("get_home_cards");
  return { server, personId: cards.find((card) => card.person_name === name).person_id };
}

/** The table's rows as "BP | device | note" texts, newest first. */
async function tableRows(page) {
  const rows = page.locator("tbody tr");
  const texts = [];
  for (let i = 0; i < (await rows.count()); i++) {
    const cells = await rows.nth(i).locator("td").allInnerTexts();
    texts.push([cells[1], cells[4], cells[5]].join(" | "));
  }
  return texts;
}

async function rowAction(page, item) {
  await page
    .getByRole("button", { name: /^Actions for the reading of/ })
    .first()
    .click();
  await page.getByRole("menuitem", { name: item }).click();
}

async function toast(page, text) {
  await page.locator("[data-sonner-toast]").filter({ hasText: text }).first().waitFor();
}

test("a reading is added by hand, refused beside its fields, noted, edited and deleted", async () => {
  const { server, personId } = await serverWithPerson("Cleo");
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.getByText("No readings in the last 7 days").waitFor();

    await page.getByRole("button", { name: "Add reading" }).click();
    const dialog = page.getByRole("dialog");
    await dialog.getByRole("heading", { name: "Add a reading for Cleo" }).waitFor();
    // The time starts at now, to the minute, in the browser's zone (UTC here).
    const shown = await dialog.getByLabel("Date and time").inputValue();
    assert.ok(Math.abs(Date.parse(`${shown}Z`) - Date.now()) < 2 * 60_000, shown);

    await dialog.getByLabel("Systolic").fill("300");
    await dialog.getByLabel("Diastolic").fill("80");
    await dialog.getByRole("button", { name: "Add reading" }).click();
    const besideField = async (label) => {
      const described = await dialog.getByLabel(label).getAttribute("aria-describedby");
      return described ? page.locator(`[id="${described}"]`).innerText() : null;
    };
    // The pulse is required and marked so; left empty, it says so.
    assert.equal(await dialog.getByLabel("Pulse").getAttribute("aria-required"), "true");
    assert.equal(await besideField("Pulse"), "Pulse is required.");
    await dialog.getByLabel("Pulse").fill("sixty");
    await dialog.getByRole("button", { name: "Add reading" }).click();
    assert.equal(await besideField("Pulse"), "Pulse must be a whole number.");

    await dialog.getByLabel("Pulse").fill("70");
    await dialog.getByRole("button", { name: "Add reading" }).click();
    await dialog.getByText("Systolic must be between 60 and 260 mmHg.").waitFor();
    assert.equal(await besideField("Systolic"), "Systolic must be between 60 and 260 mmHg.");
    assert.equal(await besideField("Pulse"), null);
    await assertAccessible(page, "the add-reading dialog with its errors");
    await screenshot(page, "add-reading-errors");

    await dialog.getByLabel("Date and time").fill(wallClock(new Date(Date.now() - HOUR)).slice(0, 16));
    await dialog.getByLabel("Systolic").fill("142");
    await dialog.getByLabel("Diastolic").fill("91");
    await dialog.getByLabel("Note").fill("after coffee");
    await dialog.getByRole("button", { name: "Add reading" }).click();
    await toast(page, "Reading added.");
    await page.getByText("1 reading", { exact: true }).waitFor();
    assert.deepEqual(await tableRows(page), ["142/91 | Entered by hand | after coffee"]);
    // The dashboard's card counts it like any other reading.
    assert.equal((await server.invoke("get_home_cards"))[0].latest.systolic, 142);

    await rowAction(page, "Edit note");
    await dialog.getByRole("heading", { name: "Edit note" }).waitFor();
    await dialog.getByLabel("Note").fill("after coffee, left arm");
    await dialog.getByRole("button", { name: "Save note" }).click();
    await toast(page, "Note saved.");
    await page.getByRole("cell", { name: "after coffee, left arm" }).waitFor();

    await rowAction(page, "Edit reading");
    await dialog.getByLabel("Systolic").fill("138");
    await dialog.getByRole("button", { name: "Save changes" }).click();
    await toast(page, "Reading updated.");
    await page.getByRole("cell", { name: "138/91" }).waitFor();
    await screenshot(page, "manual-reading");

    await rowAction(page, "Delete reading");
    await dialog.getByText("Delete reading?").waitFor();
    await dialog.getByRole("button", { name: "Delete reading" }).click();
    await toast(page, "Reading deleted.");
    await page.getByText("No readings in the last 7 days").waitFor();
    assert.deepEqual(await server.invoke("get_person_readings", { personId, days: 7, limit: 200 }), []);
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});

test("an import shows its preview, stores nothing while a line is rejected, and exports back", async () => {
  const { server, personId } = await serverWithPerson("Dan");
  const now = Date.now();
  const at = (hoursAgo) => wallClock(new Date(now - hoursAgo * HOUR));
  await server.invoke("add_reading", { personId, takenAt: at(30), systolic: 125, diastolic: 80, pulse: 62 });
  const header = "Date;Time;SYS (mmHg);DIA (mmHg);Pulse;Notes\n";
  const line = (hoursAgo, values) => `${at(hoursAgo).slice(0, 10)};${at(hoursAgo).slice(11)};${values}\n`;
  const good = [line(30, "125;80;62;"), line(5, "131;84;66;tired"), line(3, "128;82;64;")];
  const withBadLine = header + good[0] + good[1] + line(4, "300;82;64;") + good[2];

  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.locator(`[data-person-card="${personId}"]`).click();
    await page.getByText("1 reading", { exact: true }).waitFor();
    const importFile = async (name, text) => {
      const chooser = page.waitForEvent("filechooser");
      await page.getByRole("button", { name: "Import CSV" }).click();
      await (await chooser).setFiles({ name, mimeType: "text/csv", buffer: Buffer.from(text) });
    };

    await importFile("dan.csv", withBadLine);
    const dialog = page.getByRole("dialog");
    await dialog.getByText("2 new readings").waitFor();
    await dialog.getByRole("heading", { name: "Import readings for Dan" }).waitFor();
    assert.match(await dialog.innerText(), /From dan\.csv/);
    assert.match(await dialog.getByRole("list", { name: "New readings" }).innerText(), /131\/84, pulse 66 – tired/);
    await dialog.getByText("1 duplicate already stored, skipped").waitFor();
    await dialog.getByText("1 rejected line").waitFor();
    assert.equal(
      await dialog.getByRole("list", { name: "Rejected lines" }).innerText(),
      "Line 4: Systolic must be between 60 and 260 mmHg.",
    );
    assert.equal(await dialog.getByRole("button", { name: "Import 2 readings" }).isDisabled(), true);
    await assertAccessible(page, "the import preview with a rejected line");
    await screenshot(page, "import-preview");
    await dialog.getByRole("button", { name: "Cancel" }).click();
    assert.equal((await server.invoke("get_person_readings", { personId, days: 7, limit: 200 })).length, 1);

    await importFile("dan.csv", header + good.join(""));
    await dialog.getByRole("button", { name: "Import 2 readings" }).click();
    await toast(page, "Imported 2 readings.");
    await page.getByText("3 readings", { exact: true }).waitFor();
    assert.deepEqual(await tableRows(page), [
      "128/82 | Entered by hand | ",
      "131/84 | Entered by hand | tired",
      "125/80 | Entered by hand | ",
    ]);

    const download = page.waitForEvent("download");
    await page.getByRole("button", { name: "Export CSV" }).click();
    const file = await download;
    await toast(page, "CSV of the last 7 days downloaded.");
    assert.match(file.suggestedFilename(), /^moravelle-dan-readings-last-7-days-\d{4}-\d{2}-\d{2}\.csv$/);
    const chunks = [];
    for await (const chunk of await file.createReadStream()) chunks.push(chunk);
    assert.equal(
      Buffer.concat(chunks).toString(),
      "taken_at,systolic,diastolic,pulse,device,source,note\r\n" +
        `${at(30)},125,80,62,Entered by hand,manual,\r\n` +
        `${at(5)},131,84,66,Entered by hand,manual,tired\r\n` +
        `${at(3)},128,82,64,Entered by hand,manual,\r\n`,
    );
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
