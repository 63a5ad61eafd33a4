import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { launchBrowser, openPage } from "../helpers/browser.mjs";
import { startDevServer } from "../helpers/devServer.mjs";
import { eventually } from "../helpers/eventually.mjs";

let browser;
before(async () => {
  browser = await launchBrowser();
});
after(async () => {
  await browser?.close();
});

async function createThroughDialog(page, name) {
  await page.getByRole("button", { name: "Create profile" }).first().click();
  const dialog = page.getByRole("dialog");
  await dialog.getByPlaceholder("e.g. Mom").fill(name);
  await dialog.getByPlaceholder("e.g. Mom").press("Enter");
  await page.getByText("Profile created.").first().waitFor();
  await dialog.waitFor({ state: "detached" });
}

test("profiles are created, edited and deleted through the screens", async () => {
  const server = await startDevServer();
  // Someone is tracked already, so the first-run wizard stays away.
  await server.invoke("ensure_app_db");
  await server.invoke("create_profile", { name: "Mom" });
  const { page, errors, close } = await openPage(browser, server.url);
  try {
    await page.getByRole("heading", { name: "Moravelle" }).waitFor();
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Profiles", exact: true }).click();
    await page.getByText("1 active profile", { exact: true }).waitFor();

    await createThroughDialog(page, "  Dad  ");
    await page.getByText("2 active profiles").waitFor();

    // A clash keeps the dialog open with its text and shows the core's message.
    await page.getByRole("button", { name: "Create profile" }).first().click();
    const dialog = page.getByRole("dialog");
    await dialog.getByPlaceholder("e.g. Mom").fill("Mom");
    await dialog.getByRole("button", { name: "Create profile" }).click();
    await page.getByText("A profile named 'Mom' already exists.").waitFor();
    assert.equal(await dialog.getByPlaceholder("e.g. Mom").inputValue(), "Mom");
    await dialog.getByRole("button", { name: "Cancel" }).click();

    const names = await page.locator("[data-profile-row] .font-semibold").allTextContents();
    assert.deepEqual(names, ["Dad", "Mom"]);
    const sidebarPeople = await page.getByRole("list", { name: "People" }).getByRole("button").allTextContents();
    assert.deepEqual(sidebarPeople, ["Dad", "Mom"]);

    // The switcher at the bottom of the sidebar opens a person's view and marks them in the list.
    const switcher = page.locator('aside button[aria-haspopup="menu"]');
    assert.equal((await switcher.innerText()).trim(), "M\nMom");
    await switcher.click();
    await page.getByRole("menuitem", { name: "Dad" }).click();
    await page.getByRole("heading", { name: "Dad" }).waitFor();
    assert.equal(
      await page
        .getByRole("list", { name: "People" })
        .getByRole("button", { name: "Dad" })
        .getAttribute("aria-current"),
      "page",
    );
    await eventually(async () => (await switcher.innerText()).trim(), "D\nDad");
    await page.getByRole("navigation", { name: "Main" }).getByRole("button", { name: "Profiles", exact: true }).click();

    // Edit Mom's details and read them back from the core.
    await page.locator("[data-profile-row]", { hasText: "Mom" }).getByRole("button", { name: "Edit" }).click();
    await page.getByRole("heading", { name: "Profile Details" }).waitFor();
    await page.getByLabel("First Name").fill("Maria");
    await page.getByLabel("Birthdate").fill("1950-04-02");
    await page.getByRole("button", { name: "Save" }).click();
    await page.getByText("Profile details saved.").waitFor();
    const cards = await server.invoke("get_home_cards");
    const mom = await server.invoke("get_person_profile", {
      personId: cards.find((c) => c.person_name === "Mom").person_id,
    });
    assert.equal(mom.first_name, "Maria");
    assert.equal(mom.birthdate, "1950-04-02");

    // Delete Dad, who has no readings.
    await page.getByRole("button", { name: "Cancel" }).click();
    await page.locator("[data-profile-row]", { hasText: "Dad" }).getByRole("button", { name: "Delete" }).click();
    const confirm = page.getByRole("dialog");
    await confirm.getByText("Delete 'Dad'?").waitFor();
    await confirm.getByText("This permanently removes the profile. This cannot be undone.").waitFor();
    await confirm.getByRole("button", { name: "Delete" }).click();
    await page.getByText("Profile deleted.").first().waitFor();
    await page.getByText("1 active profile", { exact: true }).waitFor();
    assert.deepEqual(
      (await server.invoke("get_home_cards")).map((c) => c.person_name),
      ["Mom"],
    );
    assert.deepEqual(errors, []);
  } finally {
    await close();
    await server.stop();
  }
});
