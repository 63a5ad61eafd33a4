import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { toast } from "../../app/toast";
import { DiagnosticsPanel } from "./DiagnosticsPanel";
import { renderScreen } from "../../app/testing";

const contents = {
  files: [
    { name: "summary.json", description: "Moravelle's version and build." },
    { name: "logs/moravelle.log", description: "The diagnostics log of the Moravelle window (12 KB)." },
  ],
  not_included: 'Not included: readings, names, notes and pairing keys. People appear as "person 1", "person 2".',
};

afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

async function openDialog(handlers: Parameters<typeof renderScreen>[1]) {
  const user = userEvent.setup();
  const rendered = renderScreen(<DiagnosticsPanel />, { diagnostics_contents: () => contents, ...handlers });
  await user.click(screen.getByRole("button", { name: "Save diagnostics…" }));
  const dialog = await screen.findByRole("dialog", { name: "Save diagnostics" });
  return { user, dialog, ...rendered };
}

describe("DiagnosticsPanel", () => {
  it("lists what the file will hold before saving, then saves it where the user chose", async () => {
    const success = vi.spyOn(toast, "success");
    const { user, dialog, core } = await openDialog({
      save_diagnostics: () => ({ saved: true, path: "/home/u/for-support.tar.gz" }),
    });
    const list = await within(dialog).findByRole("list", { name: "Files in the diagnostics archive" });
    expect(
      within(list)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual([
      "summary.jsonMoravelle's version and build.",
      "logs/moravelle.logThe diagnostics log of the Moravelle window (12 KB).",
    ]);
    expect(within(dialog).getByText(contents.not_included)).toBeInTheDocument();
    expect(core.calls.map((c) => c.cmd)).not.toContain("save_diagnostics");

    await user.click(within(dialog).getByRole("button", { name: "Save…" }));
    await waitFor(() => expect(success).toHaveBeenCalledWith("Diagnostics saved to /home/u/for-support.tar.gz"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });

  it("says so when the user cancels the save dialog", async () => {
    const plain = vi.spyOn(toast, "plain");
    const { user, dialog } = await openDialog({ save_diagnostics: () => ({ saved: false, path: null }) });
    await user.click(await within(dialog).findByRole("button", { name: "Save…" }));
    await waitFor(() => expect(plain).toHaveBeenCalledWith("Saving diagnostics canceled."));
  });

  it("downloads the archive where the core has no save dialog", async () => {
    const success = vi.spyOn(toast, "success");
    const createObjectURL = vi.fn((blob: Blob) => (void blob, "blob:diagnostics"));
    vi.stubGlobal("URL", { createObjectURL, revokeObjectURL: vi.fn() });
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(() => undefined);
    const { user, dialog } = await openDialog({
      save_diagnostics: () => {
        throw "Saving files is not available in the dev server.";
      },
      diagnostics_archive: () => ({ file_name: "moravelle-diagnostics-x.tar.gz", bytes_base64: btoa("\x1f\x8b\x08") }),
    });
    await user.click(await within(dialog).findByRole("button", { name: "Save…" }));
    await waitFor(() =>
      expect(success).toHaveBeenCalledWith("Diagnostics downloaded as moravelle-diagnostics-x.tar.gz."),
    );
    expect(click).toHaveBeenCalledTimes(1);
    const blob = createObjectURL.mock.lastCall?.[0] as Blob;
    expect(new Uint8Array(await blob.arrayBuffer())).toEqual(new Uint8Array([0x1f, 0x8b, 0x08]));
  });

  it("keeps the dialog open with the advice when saving fails", async () => {
    const error = vi.spyOn(toast, "error");
    const { user, dialog } = await openDialog({
      save_diagnostics: () => {
        throw "Failed to save diagnostics: Permission denied";
      },
    });
    await user.click(await within(dialog).findByRole("button", { name: "Save…" }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Failed to save diagnostics: Permission denied. Choose another folder or free some space.",
      ),
    );
    expect(screen.getByRole("dialog")).toBeInTheDocument();
  });

  it("shows why the list failed and offers no save without it", async () => {
    const { dialog } = await openDialog({
      diagnostics_contents: () => {
        throw "Cannot determine home directory";
      },
    });
    expect(await within(dialog).findByRole("alert")).toHaveTextContent("Cannot determine home directory");
    expect(within(dialog).getByRole("button", { name: "Save…" })).toBeDisabled();
  });
});
