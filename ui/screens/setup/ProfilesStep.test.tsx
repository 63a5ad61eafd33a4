import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import { card, renderScreen } from "../../app/testing";
import { ProfilesStep } from "./ProfilesStep";

describe("ProfilesStep", () => {
  it("empties the name as soon as the profile is created, while the list still reloads", async () => {
    const user = userEvent.setup();
    let refreshed!: () => void;
    const onRefresh = () => new Promise<void>((resolve) => (refreshed = resolve));
    const { core } = renderScreen(<ProfilesStep people={[]} onRefresh={onRefresh} onContinue={() => {}} />, {
      create_profile: () => ({ success: true, message: "Profile created." }),
    });
    const field = screen.getByPlaceholderText("e.g. Mom");
    const add = screen.getByRole("button", { name: "Add" });

    await user.type(field, "  Ann  {Enter}");
    await waitFor(() => expect(field).toHaveValue(""));
    expect(core.calls).toEqual([{ cmd: "create_profile", args: { name: "Ann" } }]);
    expect(add).toBeDisabled();

    refreshed();
    await waitFor(() => expect(add).toBeEnabled());
    expect(field).toHaveValue("");
  });

  it.each([["ann"], ["ANN "], ["Ann"]])("refuses %j beside Ann without asking the core", async (typed) => {
    const user = userEvent.setup();
    const { core } = renderScreen(
      <ProfilesStep people={[card(1, "Ann")]} onRefresh={async () => {}} onContinue={() => {}} />,
      {},
    );
    await user.type(screen.getByPlaceholderText("e.g. Mom"), `${typed}{Enter}`);
    expect(await screen.findByText("A profile named 'Ann' already exists.")).toBeInTheDocument();
    expect(core.calls.filter((c) => c.cmd === "create_profile")).toEqual([]);
  });

  it("takes a name that differs by more than letter case", async () => {
    const user = userEvent.setup();
    const { core } = renderScreen(
      <ProfilesStep people={[card(1, "Ann")]} onRefresh={async () => {}} onContinue={() => {}} />,
      { create_profile: () => ({ success: true, message: "Profile created." }) },
    );
    await user.type(screen.getByPlaceholderText("e.g. Mom"), "Änn{Enter}");
    await waitFor(() => expect(core.calls).toEqual([{ cmd: "create_profile", args: { name: "Änn" } }]));
  });
});
