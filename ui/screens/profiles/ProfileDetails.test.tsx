import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { PersonProfile } from "../../app/core/records";
import { NavigationProvider } from "../../app/navigation/NavigationProvider";
import { ProfileDetails } from "./ProfileDetails";
import { renderScreen } from "../../app/testing";

const stored: PersonProfile = {
  person_id: 7,
  name: "Ann",
  first_name: "Ann",
  last_name: null,
  birthdate: "1950-04-02",
  sex: "other",
  weight_kg: 61.5,
  height_cm: null,
  notes: null,
  archived_at: null,
  created_at: "2025-03-01T10:00:00Z",
  updated_at: null,
};

function renderDetails() {
  return renderScreen(<ProfileDetails personId={7} personName="Ann" onDataChanged={async () => {}} />, {
    get_person_profile: () => stored,
    update_person_profile: () => ({ success: true, message: "Profile updated." }),
  });
}

const updates = (calls: Array<{ cmd: string; args: Record<string, unknown> }>) =>
  calls.filter((call) => call.cmd === "update_person_profile").map((call) => call.args);

describe("ProfileDetails", () => {
  it("shows an unknown stored sex as not set, yet saves it, weight and height unchanged", async () => {
    const user = userEvent.setup();
    const { core } = renderDetails();
    await screen.findByDisplayValue("1950-04-02");
    expect(document.getElementById("profile-sex")).toHaveTextContent(/^$/);

    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Profile details saved.");
    expect(updates(core.calls)).toEqual([
      {
        personId: 7,
        name: "Ann",
        firstName: "Ann",
        lastName: null,
        birthdate: "1950-04-02",
        sex: "other",
        weightKg: 61.5,
        heightCm: null,
        notes: null,
      },
    ]);
  });

  it("sends null once the blank entry is chosen, and the chosen value otherwise", async () => {
    const user = userEvent.setup();
    const { core } = renderDetails();
    await screen.findByDisplayValue("1950-04-02");
    const sex = document.getElementById("profile-sex")!;

    await user.click(sex);
    await user.click(await screen.findByRole("option", { name: "Not set" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Profile details saved.");

    await user.click(sex);
    await user.click(await screen.findByRole("option", { name: "Male" }));
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(updates(core.calls)).toHaveLength(2));
    expect(updates(core.calls).map((args) => args.sex)).toEqual([null, "male"]);
  });

  it.each([
    ["a blank display name", "Display Name", "   ", "Display name is required."],
    ["a birthdate after today (UTC)", "Birthdate", "2999-01-01", "Birthdate cannot be in the future."],
  ])("refuses %s without calling the core", async (_case, label, value, message) => {
    const user = userEvent.setup();
    const { core } = renderDetails();
    const field = await screen.findByLabelText(label);
    await user.clear(field);
    await user.type(field, value);
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(updates(core.calls)).toEqual([]);
  });

  it("trims texts and sends cleared ones as null", async () => {
    const user = userEvent.setup();
    const { core } = renderDetails();
    await user.clear(await screen.findByLabelText("First Name"));
    await user.type(screen.getByLabelText("Notes"), "  needs large cuff  ");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await screen.findByText("Profile details saved.");
    expect(updates(core.calls)[0]).toMatchObject({ firstName: null, notes: "needs large cuff" });
  });

  it("starts empty for another person whose profile fails to load", async () => {
    const user = userEvent.setup();
    const { core, rerender } = renderDetails();
    await screen.findByDisplayValue("1950-04-02");
    core.on("get_person_profile", () => {
      throw "Person not found";
    });
    rerender(
      <NavigationProvider>
        <ProfileDetails personId={8} onDataChanged={async () => {}} />
      </NavigationProvider>,
    );
    expect(await screen.findByRole("alert")).toHaveTextContent("Person not found");
    expect(screen.getByPlaceholderText("e.g. Mom")).toHaveValue("");
    expect(screen.getByPlaceholderText("First name")).toHaveValue("");
    expect(screen.getByText("Created: Unknown")).toBeInTheDocument();

    await user.type(screen.getByPlaceholderText("e.g. Mom"), "Bea");
    await user.click(screen.getByRole("button", { name: "Save" }));
    await waitFor(() => expect(updates(core.calls)).toHaveLength(1));
    expect(updates(core.calls)[0]).toMatchObject({
      personId: 8,
      name: "Bea",
      firstName: null,
      birthdate: null,
      sex: null,
      weightKg: null,
    });
  });

  it("shows the core's refusal as the error notice", async () => {
    const user = userEvent.setup();
    const { core } = renderDetails();
    core.on("update_person_profile", () => {
      throw "A profile named 'Bob' already exists.";
    });
    await screen.findByDisplayValue("1950-04-02");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("A profile named 'Bob' already exists.");
  });
});
