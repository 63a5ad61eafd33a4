import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ProfilesScreen } from "./ProfilesScreen";
import { card, renderScreen } from "./testing";

describe("ProfilesScreen", () => {
  it("keeps the typed name when the create dialog is closed by Escape, and empties it on Cancel", async () => {
    const user = userEvent.setup();
    renderScreen(<ProfilesScreen cards={[]} onDataChanged={async () => {}} />);

    await user.click(screen.getByRole("button", { name: "Create profile" }));
    await user.type(await screen.findByPlaceholderText("e.g. Mom"), "Grandma");
    await user.keyboard("{Escape}");
    await waitFor(() => expect(screen.queryByPlaceholderText("e.g. Mom")).not.toBeInTheDocument());

    await user.click(screen.getByRole("button", { name: "Create profile" }));
    expect(await screen.findByPlaceholderText("e.g. Mom")).toHaveValue("Grandma");

    await user.click(screen.getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByPlaceholderText("e.g. Mom")).not.toBeInTheDocument());
    await user.click(screen.getByRole("button", { name: "Create profile" }));
    expect(await screen.findByPlaceholderText("e.g. Mom")).toHaveValue("");
  });

  it("does nothing on Enter with a blank name, creates a trimmed one, and keeps the text when creating fails", async () => {
    const user = userEvent.setup();
    const onDataChanged = vi.fn(async () => {});
    const { core } = renderScreen(<ProfilesScreen cards={[]} onDataChanged={onDataChanged} />, {
      create_profile: ({ name }) => {
        if (name === "Mom") throw "A profile named 'Mom' already exists.";
        return { success: true, message: "Profile created." };
      },
    });
    await user.click(screen.getByRole("button", { name: "Create profile" }));
    const field = await screen.findByPlaceholderText("e.g. Mom");
    const dialog = screen.getByRole("dialog");

    await user.type(field, "   {Enter}");
    expect(core.calls).toEqual([]);
    expect(dialog.querySelector("button[disabled]")).toHaveTextContent("Create profile");

    await user.clear(field);
    await user.type(field, " Mom {Enter}");
    await waitFor(() => expect(core.calls).toEqual([{ cmd: "create_profile", args: { name: "Mom" } }]));
    expect(field).toHaveValue(" Mom ");
    expect(onDataChanged).not.toHaveBeenCalled();

    await user.clear(field);
    await user.type(field, "Dad{Enter}");
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    expect(core.calls.at(-1)).toEqual({ cmd: "create_profile", args: { name: "Dad" } });
    expect(onDataChanged).toHaveBeenCalledTimes(1);
  });

  it("offers Archive to a person with readings and Delete to one without", () => {
    const latest = {
      taken_at: "2025-03-05T08:00:00",
      systolic: 120,
      diastolic: 80,
      pulse: 60,
      device_identifier: "BP7250",
    };
    renderScreen(
      <ProfilesScreen cards={[card(1, "Ann", { latest }), card(2, "Bob")]} onDataChanged={async () => {}} />,
    );
    expect(screen.getByText("2 active profiles")).toBeInTheDocument();
    const [ann, bob] = screen.getAllByRole("button", { name: /Ann|Bob/ });
    expect(ann!.querySelector('[aria-label="Archive"]')).not.toBeNull();
    expect(ann!.querySelector('[aria-label="Delete"]')).toBeNull();
    expect(bob!.querySelector('[aria-label="Delete"]')).not.toBeNull();
  });

  it.each([
    [[], "0 active profiles"],
    [[card(1, "Ann")], "1 active profile"],
  ])("counts %j as %s", (cards, subtitle) => {
    renderScreen(<ProfilesScreen cards={cards} onDataChanged={async () => {}} />);
    expect(screen.getByText(subtitle)).toBeInTheDocument();
  });
});
