import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { PlatformContext } from "../../app/platform/platformTexts";
import { takeReloadOutcome } from "../../app/reloadOutcome";
import { toast } from "../../app/toast";
import { updateDismissedVersionKey } from "../../app/updateNotice";
import { SettingsScreen } from "./SettingsScreen";
import { renderScreen } from "../../app/testing";

const noUpdate = { available: false, version: null, body: null };

beforeEach(() => localStorage.clear());
afterEach(() => vi.restoreAllMocks());

describe("SettingsScreen", () => {
  it("shows the version and an offer found on opening, and remembers that it was offered", async () => {
    renderScreen(<SettingsScreen />, {
      app_version: () => "0.1.6",
      check_for_updates: () => ({ available: true, version: "0.2.0", body: "Faster sync." }),
    });
    expect(await screen.findByText("Current version: 0.1.6")).toBeInTheDocument();
    expect(await screen.findByText("Version 0.2.0 is available")).toBeInTheDocument();
    expect(screen.getByText("Faster sync.")).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Check for updates" })).toBeNull();
    expect(localStorage.getItem(updateDismissedVersionKey)).toBe("0.2.0");
  });

  it("stays quiet when the version and the first check fail, and maps a failed manual check", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const { core } = renderScreen(<SettingsScreen />, {
      app_version: () => {
        throw "no shell";
      },
      check_for_updates: () => {
        throw "Update check failed: DB_WRITE_ERROR";
      },
    });
    await waitFor(() => expect(core.calls.map((c) => c.cmd)).toContain("check_for_updates"));
    expect(screen.getByText("Moravelle")).toBeInTheDocument();
    expect(error).not.toHaveBeenCalled();
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Could not save data. Please check that Moravelle has write access to its data folder.",
        "Update check failed: DB_WRITE_ERROR",
      ),
    );
    expect(screen.getByRole("button", { name: "Check for updates" })).toBeEnabled();
    expect(localStorage.getItem(updateDismissedVersionKey)).toBeNull();
  });

  it("says when there is nothing newer, and the manual check's offer is not remembered", async () => {
    const user = userEvent.setup();
    const info = vi.spyOn(toast, "info");
    const { core } = renderScreen(<SettingsScreen />, {
      app_version: () => "0.1.6",
      check_for_updates: () => noUpdate,
    });
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(info).toHaveBeenCalledWith("You're on the latest version."));
    core.on("check_for_updates", () => ({ available: true, version: "0.3.0", body: null }));
    await user.click(screen.getByRole("button", { name: "Check for updates" }));
    expect(await screen.findByText("Version 0.3.0 is available")).toBeInTheDocument();
    expect(localStorage.getItem(updateDismissedVersionKey)).toBeNull();
  });

  it("keeps the automatic check's answer when a manual check starts before it comes", async () => {
    const user = userEvent.setup();
    const answers: Array<(result: unknown) => void> = [];
    renderScreen(<SettingsScreen />, {
      app_version: () => "0.1.6",
      check_for_updates: () => new Promise((resolve) => answers.push(resolve)),
    });
    // The automatic check has not answered when the user asks again; the manual answer comes first.
    await user.click(await screen.findByRole("button", { name: "Check for updates" }));
    await waitFor(() => expect(answers).toHaveLength(2));
    answers[1]!(noUpdate);
    answers[0]!({ available: true, version: "0.2.0", body: null });
    expect(await screen.findByText("Version 0.2.0 is available")).toBeInTheDocument();
    expect(localStorage.getItem(updateDismissedVersionKey)).toBe("0.2.0");
  });

  it("replaces the offer with the installed box, showing its own text rather than the core's", async () => {
    const user = userEvent.setup();
    const success = vi.spyOn(toast, "success");
    renderScreen(<SettingsScreen />, {
      app_version: () => "0.1.6",
      check_for_updates: () => ({ available: true, version: "0.2.0", body: null }),
      install_update: () => "Update installed. Restart to apply.",
    });
    await user.click(await screen.findByRole("button", { name: "Update now" }));
    expect(await screen.findByText("Update installed. Restart Moravelle to apply.")).toBeInTheDocument();
    expect(success).toHaveBeenCalledWith("Update installed. Restart Moravelle to apply.");
    expect(screen.queryByText("Version 0.2.0 is available")).toBeNull();
    expect(screen.queryByRole("button", { name: "Check for updates" })).toBeNull();
  });

  it("says what failed when only a step after the install did", async () => {
    const user = userEvent.setup();
    const info = vi.spyOn(toast, "info");
    const success = vi.spyOn(toast, "success");
    const answer = "Update installed, but cannot write /opt/moravelle to disk: Input/output error. Restart to apply.";
    renderScreen(<SettingsScreen />, {
      app_version: () => "0.1.6",
      check_for_updates: () => ({ available: true, version: "0.2.0", body: null }),
      install_update: () => answer,
    });
    await user.click(await screen.findByRole("button", { name: "Update now" }));
    await waitFor(() => expect(info).toHaveBeenCalledWith(answer));
    expect(success).not.toHaveBeenCalled();
    expect(await screen.findByText("Update installed. Restart Moravelle to apply.")).toBeInTheDocument();
  });

  it("reloads the page shortly after a reset and stays busy until then", async () => {
    const user = userEvent.setup();
    const reloadPage = vi.fn();
    const success = vi.spyOn(toast, "success");
    const { core } = renderScreen(<SettingsScreen reloadPage={reloadPage} />, {
      app_version: () => "0.1.6",
      check_for_updates: () => noUpdate,
      reset_local_data: () => ({
        success: true,
        message: "Local data reset.",
        safety_copy: "/backups/before-reset.sqlite",
      }),
    });
    await user.click(screen.getByRole("button", { name: "Reset local data" }));
    const dialog = await screen.findByRole("dialog", { name: "Reset local data?" });
    await user.click(within(dialog).getByRole("button", { name: "Reset local data" }));
    await waitFor(() => expect(success).toHaveBeenCalledWith("Local data cleared. Restarting Moravelle..."));
    expect(reloadPage).not.toHaveBeenCalled();
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(within(dialog).getByRole("button", { name: /Reset local data/ })).toBeDisabled();
    expect(core.calls.filter((c) => c.cmd === "reset_local_data")).toHaveLength(1);
    // The page the reload starts says what happened and where the data went.
    expect(takeReloadOutcome()).toEqual({
      message: "Local data cleared.",
      detail:
        'A copy of the removed data is kept in /backups/before-reset.sqlite. "Restore from backup…" in Settings can bring it back.',
    });
  });

  it("closes the dialog and stays usable when the reset fails", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const reloadPage = vi.fn();
    renderScreen(<SettingsScreen reloadPage={reloadPage} />, {
      app_version: () => "0.1.6",
      check_for_updates: () => noUpdate,
      reset_local_data: () => {
        throw "Failed to reset local data: disk I/O error";
      },
    });
    await user.click(screen.getByRole("button", { name: "Reset local data" }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Reset local data" }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Check that Moravelle's data folder can be written and has free space, then try again. If it keeps " +
          'happening, choose "Save diagnostics…" in Settings and send the file to support.',
        "Failed to reset local data: disk I/O error",
      ),
    );
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(screen.getByRole("button", { name: "Reset local data" })).toBeEnabled();
    expect(reloadPage).not.toHaveBeenCalled();
  });

  it.each([
    ["linux", "this computer"],
    ["macos", "this Mac"],
  ] as const)("names the machine as a %s user knows it", async (platform, machine) => {
    const user = userEvent.setup();
    renderScreen(
      <PlatformContext.Provider value={platform}>
        <SettingsScreen />
      </PlatformContext.Provider>,
      { app_version: () => "0.1.6", check_for_updates: () => noUpdate },
    );
    expect(
      screen.getByText(`removes every profile, device and reading stored on ${machine}; Moravelle first keeps a copy`, {
        exact: false,
      }),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "Reset local data" }));
    expect(
      await screen.findByText(
        `Every profile, device and reading stored on ${machine} will be deleted. Moravelle first keeps a copy in its backups folder`,
        { exact: false },
      ),
    ).toBeInTheDocument();
  });
});
