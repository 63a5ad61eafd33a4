import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import type { PairedDevice } from "../../app/core/records";
import { neverSynced } from "../../app/core/testRecords";
import { card, renderScreen } from "../../app/testing";
import { SetupWizard } from "./SetupWizard";
import { SyncStep } from "./SyncStep";

const annMonitor: PairedDevice = {
  ble_id: "m1",
  device_identifier: "BP7250",
  model: "BP7255",
  bound_person_id: 1,
  bound_person_name: "Ann",
  is_disabled: false,
  last_seen_at: null,
  protocol: "omron",
  ...neverSynced,
};

describe("SetupWizard", () => {
  it("clears the name once the profile exists and does not call a failed list reload a failed add", async () => {
    const user = userEvent.setup();
    const onRefresh = vi.fn(async () => {
      throw "Failed to open DB: disk I/O error";
    });
    const { core } = renderScreen(<SetupWizard cards={[]} devices={[]} onRefresh={onRefresh} onComplete={() => {}} />, {
      create_profile: () => ({ success: true, message: "Profile 'Ann' created." }),
    });
    const name = screen.getByPlaceholderText("e.g. Mom");
    await user.type(name, "Ann{Enter}");
    expect(
      await screen.findByText(
        "'Ann' was added, but the list could not be refreshed: Failed to open DB: disk I/O error",
      ),
    ).toBeInTheDocument();
    expect(name).toHaveValue("");
    expect(core.calls.filter((c) => c.cmd === "create_profile")).toHaveLength(1);
  });

  it.each([
    ["the profiles step", [], []],
    ["the pairing step", [card(1, "Ann")], []],
    ["the sync step", [card(1, "Ann")], [annMonitor]],
  ])("can be left from %s", async (_case, cards, devices) => {
    const user = userEvent.setup();
    const onComplete = vi.fn();
    renderScreen(<SetupWizard cards={cards} devices={devices} onRefresh={async () => {}} onComplete={onComplete} />);
    await user.click(screen.getByRole("button", { name: "Skip setup" }));
    expect(onComplete).toHaveBeenCalledTimes(1);
  });

  it("gives pairing advice, not Bluetooth-access advice, when a pairing fails", async () => {
    const user = userEvent.setup();
    renderScreen(
      <SetupWizard cards={[card(1, "Ann")]} devices={[]} onRefresh={async () => {}} onComplete={() => {}} />,
      {
        scan_omron_devices: () => [
          { ble_id: "m1", name: "BP7250", device_identifier: "BP7250", rssi: -50, is_paired: false, protocol: "omron" },
        ],
        pair_omron_device: () => {
          throw "Device rejected pairing key (response: [80, 0f]). Try again.";
        },
      },
    );
    await user.click(screen.getByRole("button", { name: "Scan for devices" }));
    await user.click(within(await screen.findByRole("dialog")).getByRole("button", { name: "Continue" }));
    await user.click(await screen.findByRole("button", { name: "Pair" }));
    expect(await screen.findByRole("alert")).toHaveTextContent(
      "Device rejected pairing key (response: [80, 0f]). Try again.",
    );
    expect(
      screen.getByText(
        'Hold the monitor\'s Bluetooth/Transfer button for 3-5 seconds until "-P-" flashes, keep it close to this Mac, then press Pair again.',
      ),
    ).toBeInTheDocument();
    expect(screen.queryByText(/Privacy & Security/)).toBeNull();
  });

  it("tells, in its own terms, about a person without a monitor, and syncs only those who have one", async () => {
    const user = userEvent.setup();
    // Reached when the household changed after the wizard passed the assignments.
    const { core } = renderScreen(
      <SyncStep
        people={[card(1, "Ann"), card(2, "Bob")]}
        devices={[annMonitor]}
        onRefresh={async () => {}}
        onBack={() => {}}
        onContinue={() => {}}
      />,
      {
        sync_omron_person_device: () => ({ success: true, new_readings: 1, message: "Sync complete." }),
        get_sync_progress: () => [],
      },
    );
    await user.click(screen.getByRole("button", { name: "Sync all devices" }));
    const bob = screen.getByText("Bob").closest("li")!;
    await within(bob).findByText("No monitor is assigned to Bob: go back to Assign");
    await waitFor(() => expect(screen.getByText("1 reading synced")).toBeInTheDocument());
    expect(core.calls.filter((c) => c.cmd === "sync_omron_person_device").map((c) => c.args)).toEqual([
      { personId: 1 },
    ]);
    expect(screen.getByRole("button", { name: "Skip for now" })).toBeEnabled();
  });

  it("tells a person's sync where one monitor failed as a failure, with the core's words on what was kept", async () => {
    const user = userEvent.setup();
    const partial =
      "Sync incomplete. 'BLEsmart_1' failed: read settings: Timeout waiting for device data (10s). 1 of 2 monitors " +
      "synced: 29 records read, 29 new readings inserted.";
    renderScreen(
      <SyncStep
        people={[card(1, "Ann")]}
        devices={[annMonitor]}
        onRefresh={async () => {}}
        onBack={() => {}}
        onContinue={() => {}}
      />,
      {
        sync_omron_person_device: () => ({ success: false, new_readings: 29, message: partial }),
        get_sync_progress: () => [],
      },
    );
    await user.click(screen.getByRole("button", { name: "Sync all devices" }));
    const ann = screen.getByText("Ann").closest("li")!;
    await within(ann).findByText("Reading timed out. Make sure the device is nearby and try again.");
    expect(within(ann).getByText(partial)).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Skip for now" })).toBeEnabled();
  });
});
