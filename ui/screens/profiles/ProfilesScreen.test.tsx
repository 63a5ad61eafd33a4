import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { ProfilesScreen } from "./ProfilesScreen";
import { card, renderScreen } from "../../app/testing";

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

  it("keeps a failed create's dialog and text: Cancel and Escape wait for the answer", async () => {
    const user = userEvent.setup();
    let refuse!: () => void;
    renderScreen(<ProfilesScreen cards={[]} onDataChanged={async () => {}} />, {
      create_profile: () =>
        new Promise((_, reject) => (refuse = () => reject("A profile named 'Mom' already exists."))),
    });
    await user.click(screen.getByRole("button", { name: "Create profile" }));
    await user.type(await screen.findByPlaceholderText("e.g. Mom"), "Mom{Enter}");
    const cancel = within(screen.getByRole("dialog")).getByRole("button", { name: "Cancel" });
    await waitFor(() => expect(cancel).toBeDisabled());
    await user.keyboard("{Escape}");
    refuse();
    await waitFor(() => expect(cancel).toBeEnabled());
    expect(screen.getByRole("dialog")).toBeInTheDocument();
    expect(screen.getByPlaceholderText("e.g. Mom")).toHaveValue("Mom");
  });

  it("keeps the delete confirmation's own words while it fades out after deleting", async () => {
    const user = userEvent.setup();
    renderScreen(<ProfilesScreen cards={[card(2, "Bob")]} onDataChanged={async () => {}} />, {
      delete_profile: () => ({ success: true, message: "Profile deleted." }),
    });
    await user.click(screen.getByRole("button", { name: "Delete" }));
    const dialog = await screen.findByRole("dialog");
    const shown: string[] = [];
    const watch = new MutationObserver(() => {
      const text = document.querySelector('[role="dialog"]')?.textContent;
      if (text) shown.push(text);
    });
    watch.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    await user.click(within(dialog).getByRole("button", { name: "Delete" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    watch.disconnect();
    expect(shown.length).toBeGreaterThan(0);
    for (const text of shown) expect(text).toMatch(/^Delete 'Bob'\?This permanently removes the profile\..*Delete$/);
  });

  it("offers Archive to a person with readings and Delete to one without", () => {
    const latest = {
      taken_at: "2025-03-05T08:00:00",
      systolic: 120,
      diastolic: 80,
      pulse: 60,
      device_identifier: "BP7250",
      source: "monitor" as const,
    };
    renderScreen(
      <ProfilesScreen cards={[card(1, "Ann", { latest }), card(2, "Bob")]} onDataChanged={async () => {}} />,
    );
    expect(screen.getByText("2 active profiles")).toBeInTheDocument();
    const row = (name: string) => within(screen.getByText(name).closest<HTMLElement>("[data-profile-row]")!);
    expect(row("Ann").getByRole("button", { name: "Archive" })).toBeInTheDocument();
    expect(row("Ann").queryByRole("button", { name: "Delete" })).toBeNull();
    expect(row("Bob").getByRole("button", { name: "Delete" })).toBeInTheDocument();
  });

  it.each([
    [[], "0 active profiles"],
    [[card(1, "Ann")], "1 active profile"],
  ])("counts %j as %s", (cards, subtitle) => {
    renderScreen(<ProfilesScreen cards={cards} onDataChanged={async () => {}} />);
    expect(screen.getByText(subtitle)).toBeInTheDocument();
  });
});
