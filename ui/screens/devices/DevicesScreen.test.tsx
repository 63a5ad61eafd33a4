import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { neverSynced } from "../../app/core/testRecords";
import { toast } from "../../app/toast";
import { card, renderScreen } from "../../app/testing";
import { DevicesScreen } from "./DevicesScreen";

const ann = card(1, "Ann");
const bob = card(2, "Bob");

const monitor = (bleId: string, boundTo: HomeCard | null): PairedDevice => ({
  ble_id: bleId,
  device_identifier: "BP7250",
  model: "BP7255",
  bound_person_id: boundTo?.person_id ?? null,
  bound_person_name: boundTo?.person_name ?? null,
  is_disabled: false,
  last_seen_at: null,
  protocol: "omron",
  ...neverSynced,
});

const row = (bleId: string) => within(document.querySelector<HTMLElement>(`[data-device-row="${bleId}"]`)!);

afterEach(() => vi.restoreAllMocks());

describe("DevicesScreen", () => {
  it("shows no empty list before the first answer, and a failed load with a Retry", async () => {
    const user = userEvent.setup();
    let failing = true;
    renderScreen(<DevicesScreen cards={[ann]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => {
        if (failing) throw "Failed to open DB: unable to open database file";
        return [monitor("m1", ann)];
      },
    });
    expect(screen.getByLabelText("Loading devices")).toBeInTheDocument();
    await screen.findByText("Could not load devices");
    expect(
      screen.getByText(/^Failed to open DB: unable to open database file\. Check that Moravelle's data folder/),
    ).toBeInTheDocument();
    expect(screen.queryByText("No devices paired")).toBeNull();

    failing = false;
    await user.click(screen.getByRole("button", { name: "Retry" }));
    await screen.findByText("Your devices");
    expect(row("m1").getByText("Assigned to Ann")).toBeInTheDocument();
  });

  it("tells each monitor's last sync: its success, or its failure while that is the latest", async () => {
    const hoursAgo = (hours: number) => new Date(Date.now() - hours * 3_600_000).toISOString();
    renderScreen(<DevicesScreen cards={[ann]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => [
        { ...monitor("m1", ann), last_sync_success_at: hoursAgo(2), last_sync_attempt_at: hoursAgo(2) },
        {
          ...monitor("m2", ann),
          last_sync_success_at: hoursAgo(30),
          last_sync_attempt_at: hoursAgo(1),
          last_error_code: "READ_TIMEOUT",
          last_error_message: "read settings: Timeout waiting for device data (10s)",
        },
        monitor("m3", ann),
      ],
    });
    await screen.findByText("Your devices");
    expect(row("m1").getByText("Last synced 2h ago")).toBeInTheDocument();
    expect(
      row("m2").getByText("Last sync failed 1h ago: Reading timed out. Make sure the device is nearby and try again."),
    ).toBeInTheDocument();
    expect(row("m3").queryByText(/Last sync/)).toBeNull();
  });

  it("runs one action at a time on a monitor, once per click, and leaves other monitors free", async () => {
    const user = userEvent.setup();
    const success = vi.spyOn(toast, "success");
    let finishSync!: () => void;
    const { core } = renderScreen(<DevicesScreen cards={[ann, bob]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => [monitor("m1", ann), monitor("m2", bob)],
      sync_omron_device: () =>
        new Promise((resolve) => {
          finishSync = () => resolve({ success: true, new_readings: 2, message: "Sync complete. 5 records read." });
        }),
      get_sync_progress: () => [],
    });
    await screen.findByText("Your devices");
    await user.dblClick(row("m1").getByRole("button", { name: "Sync now" }));
    await waitFor(() => expect(row("m1").getByRole("button", { name: /Sync now/ })).toBeDisabled());
    await user.click(row("m1").getByRole("button", { name: "More actions for Omron 5 Series" }));
    for (const item of ["Re-pair", "Sync time", "Remove assignment", "Disable"]) {
      expect(screen.getByRole("menuitem", { name: item })).toHaveAttribute("aria-disabled", "true");
    }
    await user.keyboard("{Escape}");
    expect(row("m2").getByRole("button", { name: "Sync now" })).toBeEnabled();

    finishSync();
    await waitFor(() => expect(success).toHaveBeenCalledWith("Sync complete. 5 records read."));
    await waitFor(() => expect(row("m1").getByRole("button", { name: "Sync now" })).toBeEnabled());
    expect(core.calls.filter((c) => c.cmd === "sync_omron_device")).toHaveLength(1);
  });

  it("asks for pairing mode before a re-pair, tells its failure in a toast, and the add-device dialog opens without it", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const { core } = renderScreen(<DevicesScreen cards={[ann]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => [monitor("m1", ann)],
      pair_omron_device: () => {
        throw "Key programming failed: Timeout waiting for unlock answer";
      },
    });
    await screen.findByText("Your devices");
    const askRepair = async () => {
      await user.click(row("m1").getByRole("button", { name: "More actions for Omron 5 Series" }));
      await user.click(screen.getByRole("menuitem", { name: "Re-pair" }));
      return screen.findByRole("dialog", { name: "Re-pair Omron 5 Series" });
    };
    // The step comes first, and going back from it pairs nothing.
    let step = await askRepair();
    expect(within(step).getByText(/hold the Bluetooth\/Transfer button for 3-5 seconds/)).toBeInTheDocument();
    await user.click(within(step).getByRole("button", { name: "Cancel" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(core.calls.some((c) => c.cmd === "pair_omron_device")).toBe(false);

    step = await askRepair();
    await user.click(within(step).getByRole("button", { name: "Re-pair" }));
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Reading timed out. Make sure the device is nearby and try again.",
        "Key programming failed: Timeout waiting for unlock answer",
      ),
    );
    await user.click(screen.getByRole("button", { name: "Add device" }));
    const dialog = await screen.findByRole("dialog");
    expect(within(dialog).queryByRole("alert")).toBeNull();
    expect(within(dialog).getByText("No devices found yet")).toBeInTheDocument();
  });

  it("drops a scan's answer once its dialog is closed, so the dialog opens clean again", async () => {
    const user = userEvent.setup();
    let answerScan!: (found: unknown) => void;
    renderScreen(<DevicesScreen cards={[ann]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => [],
      scan_omron_devices: () => new Promise((resolve) => (answerScan = resolve)),
    });
    await user.click(await screen.findByRole("button", { name: "Scan for devices" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Scan for devices" }));
    await within(screen.getByRole("dialog")).findByText("Looking for devices...");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Close" }));

    await user.click(screen.getByRole("button", { name: "Scan for devices" }));
    const dialog = await screen.findByRole("dialog");
    answerScan([
      { ble_id: "m9", name: "BP7250", device_identifier: "BP7250", rssi: -50, is_paired: false, protocol: "omron" },
    ]);
    await waitFor(() => expect(within(dialog).getByText("No devices found yet")).toBeInTheDocument());
    expect(within(dialog).queryByText("Omron 5 Series")).toBeNull();
    expect(within(dialog).getByRole("button", { name: "Scan for devices" })).toBeEnabled();
  });

  it("offers no assignment without people, and says what to do first", async () => {
    renderScreen(<DevicesScreen cards={[]} onDataChanged={async () => {}} />, {
      list_omron_paired_devices: () => [monitor("m1", null)],
    });
    await screen.findByText("Your devices");
    const assign = row("m1").getByRole("button", { name: "Assign" });
    expect(assign).toBeDisabled();
    expect(assign).toHaveAccessibleDescription("Create a profile in Profiles first, then assign this monitor to it.");
  });
});
