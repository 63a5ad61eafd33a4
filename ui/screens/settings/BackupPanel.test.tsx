import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { takeReloadOutcome } from "../../app/reloadOutcome";
import { toast } from "../../app/toast";
import { SettingsScreen } from "./SettingsScreen";
import { renderScreen } from "../../app/testing";

afterEach(() => vi.restoreAllMocks());

const settings = {
  app_version: () => "0.1.6",
  check_for_updates: () => ({ available: false, version: null, body: null }),
};
const notABackup = "Cannot restore the backup: 'notes.txt' is not a Moravelle backup. Your data was not changed.";

describe("Backups in the window", () => {
  it.each([
    [
      { saved: true, path: "/home/ann/moravelle-backup-2025-03-12.sqlite" },
      "success",
      "Backup saved to /home/ann/moravelle-backup-2025-03-12.sqlite",
    ],
    [{ saved: false, path: null }, "plain", "Backup canceled."],
  ] as const)("back up through the core's save dialog: %j", async (answer, kind, text) => {
    const user = userEvent.setup();
    const shown = vi.spyOn(toast, kind);
    const { core } = renderScreen(<SettingsScreen nativeDialogs />, { ...settings, backup_store: () => answer });
    await user.click(screen.getByRole("button", { name: "Back up…" }));
    await waitFor(() => expect(shown).toHaveBeenCalledWith(text));
    expect(core.calls.find((c) => c.cmd === "backup_store")?.args).toEqual({});
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("restores after a confirmation that says what happens, then starts the page afresh", async () => {
    const user = userEvent.setup();
    const reloadPage = vi.fn();
    const success = vi.spyOn(toast, "success");
    const { core } = renderScreen(<SettingsScreen nativeDialogs reloadPage={reloadPage} />, {
      ...settings,
      restore_store: () => ({ restored: true, path: "/b.sqlite", safety_copy: "/backups/before.sqlite" }),
    });
    await user.click(screen.getByRole("button", { name: "Restore from backup…" }));
    const dialog = await screen.findByRole("dialog", { name: "Restore from backup?" });
    expect(
      within(dialog).getByText(/will be replaced by the backup you choose\. Moravelle first keeps a copy/),
    ).toBeInTheDocument();
    expect(core.calls.some((c) => c.cmd === "restore_store")).toBe(false);
    await user.click(within(dialog).getByRole("button", { name: "Choose backup…" }));
    await waitFor(() => expect(success).toHaveBeenCalledWith("Backup restored. Restarting Moravelle..."));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(core.calls.find((c) => c.cmd === "restore_store")?.args).toEqual({});
    expect(takeReloadOutcome()).toEqual({
      message: "Backup restored from /b.sqlite.",
      detail:
        'The data it replaced is kept in /backups/before.sqlite. "Restore from backup…" in Settings can bring it back.',
    });
  });

  it("shows how far a long restore has come while it runs", async () => {
    const user = userEvent.setup();
    let finish!: (answer: unknown) => void;
    let percent: number | null = 40;
    renderScreen(<SettingsScreen nativeDialogs reloadPage={vi.fn()} />, {
      ...settings,
      restore_store: () => new Promise((resolve) => (finish = resolve)),
      get_restore_progress: () => ({ percent }),
    });
    await user.click(screen.getByRole("button", { name: "Restore from backup…" }));
    const dialog = await screen.findByRole("dialog", { name: "Restore from backup?" });
    await user.click(within(dialog).getByRole("button", { name: "Choose backup…" }));
    expect(await within(dialog).findByText("Restoring… 40%")).toBeInTheDocument();
    percent = 90;
    expect(await within(dialog).findByText("Restoring… 90%")).toBeInTheDocument();
    finish({ restored: false, path: null, safety_copy: null });
    await waitFor(() => expect(screen.queryByText(/Restoring…/)).toBeNull());
  });

  it("keeps the dialog open after a refused file, and closes it when the user cancels the choice", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const plain = vi.spyOn(toast, "plain");
    const reloadPage = vi.fn();
    const { core } = renderScreen(<SettingsScreen nativeDialogs reloadPage={reloadPage} />, {
      ...settings,
      restore_store: () => {
        throw notABackup;
      },
    });
    await user.click(screen.getByRole("button", { name: "Restore from backup…" }));
    const dialog = await screen.findByRole("dialog");
    await user.click(within(dialog).getByRole("button", { name: "Choose backup…" }));
    await waitFor(() => expect(error).toHaveBeenCalledWith(notABackup));
    expect(within(dialog).getByRole("button", { name: "Choose backup…" })).toBeEnabled();

    core.on("restore_store", () => ({ restored: false, path: null, safety_copy: null }));
    await user.click(within(dialog).getByRole("button", { name: "Choose backup…" }));
    await waitFor(() => expect(plain).toHaveBeenCalledWith("Restore canceled."));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(reloadPage).not.toHaveBeenCalled();
  });
});

describe("Backups in the dev server", () => {
  it("asks for the file's path, since there is no file dialog", async () => {
    const user = userEvent.setup();
    const reloadPage = vi.fn();
    const { core } = renderScreen(<SettingsScreen nativeDialogs={false} reloadPage={reloadPage} />, {
      ...settings,
      backup_store: () => ({ saved: true, path: "/tmp/b.sqlite" }),
      restore_store: () => ({ restored: true, path: "/tmp/b.sqlite", safety_copy: null }),
    });
    await user.click(screen.getByRole("button", { name: "Back up…" }));
    const backup = await screen.findByRole("dialog", { name: "Back up" });
    expect(within(backup).getByRole("button", { name: "Back up" })).toBeDisabled();
    await user.type(within(backup).getByLabelText("File path"), " /tmp/b.sqlite ");
    await user.click(within(backup).getByRole("button", { name: "Back up" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());

    await user.click(screen.getByRole("button", { name: "Restore from backup…" }));
    const restore = await screen.findByRole("dialog", { name: "Restore from backup?" });
    await user.click(within(restore).getByRole("button", { name: "Restore" }));
    await waitFor(() => expect(reloadPage).toHaveBeenCalledTimes(1));
    expect(core.calls.filter((c) => c.cmd.endsWith("_store")).map((c) => [c.cmd, c.args])).toEqual([
      ["backup_store", { path: "/tmp/b.sqlite" }],
      ["restore_store", { path: "/tmp/b.sqlite" }],
    ]);
  });
});

describe("Automatic backups", () => {
  it.each([
    [{ last_made_on: "2025-03-12", failed_on: null, failure: null }, /^Last automatic backup: .*2025\.$/],
    [
      {
        last_made_on: "2025-03-10",
        failed_on: "2025-03-12",
        failure: "Failed to create the backups folder: No space left on device",
      },
      /^The automatic backup of .*2025 failed: Failed to create the backups folder: No space left on device\. Moravelle tries again tomorrow\.$/,
    ],
  ] as const)("Settings says how the last one went: %j", async (status, text) => {
    renderScreen(<SettingsScreen nativeDialogs />, { ...settings, automatic_backup_status: () => status });
    expect(await screen.findByText(text)).toBeInTheDocument();
  });
});
