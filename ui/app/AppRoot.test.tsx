import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { AppRoot } from "./AppRoot";
import { setTransport } from "./bridge/invoke";
import { createTestTransport } from "./bridge/testTransport";
import type { HomeCard } from "./core/records";
import { NavigationProvider } from "./navigation/NavigationProvider";
import { toast } from "./toast";
import { updateDismissedVersionKey } from "./updateNotice";

const ann: HomeCard = {
  person_id: 1,
  person_name: "Ann",
  latest: null,
  avg7: null,
  last_sync_attempt_at: null,
  last_sync_success_at: null,
  last_error_code: null,
};

function startPage(handlers: Parameters<typeof createTestTransport>[0]) {
  const core = createTestTransport({
    ensure_app_db: () => ({ success: true, message: "Database ready." }),
    get_home_cards: () => [ann],
    list_omron_paired_devices: () => [],
    get_person_readings: () => [],
    check_for_updates: () => ({ available: false, version: null, body: null }),
    ...handlers,
  });
  setTransport(core.transport);
  render(
    <NavigationProvider>
      <AppRoot />
    </NavigationProvider>,
  );
  return core;
}

const sidebarPerson = (name: string) =>
  within(screen.getByRole("list", { name: "People" })).getByRole("button", { name });

afterEach(() => {
  localStorage.clear();
  vi.restoreAllMocks();
});

describe("AppRoot", () => {
  it("makes sure of the database, loads both lists, then checks for updates", async () => {
    const core = startPage({});
    await screen.findByText("1 profile tracked");
    await waitFor(() => expect(core.calls.map((c) => c.cmd)).toContain("check_for_updates"));
    expect(core.calls.map((c) => c.cmd)).toEqual([
      "ensure_app_db",
      "get_home_cards",
      "list_omron_paired_devices",
      "check_for_updates",
    ]);
  });

  it("keeps a failed load's raw text and keeps the list that did load", async () => {
    startPage({
      list_omron_paired_devices: () => {
        throw "DB_NOT_FOUND";
      },
    });
    await screen.findByText("Could not load data");
    expect(screen.getByText("DB_NOT_FOUND")).toBeInTheDocument();
    // The cards arrived, so the sidebar lists the person.
    expect(sidebarPerson("Ann")).toBeInTheDocument();
  });

  it("opens no wizard when the start-up load fails with nobody known, and shows the failure with a Retry", async () => {
    startPage({
      get_home_cards: () => {
        throw "Failed to open DB: unable to open database file";
      },
    });
    await screen.findByText("Could not load data");
    expect(screen.getByText("Failed to open DB: unable to open database file")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry" })).toBeInTheDocument();
    expect(screen.queryByText("Who are you tracking?")).toBeNull();
  });

  it.each([
    ["never seen", null, true],
    ["seen before", "0.2.0", false],
    ["an older one seen", "0.1.9", true],
  ])("announces an available update %s", async (_case, dismissed, shown) => {
    if (dismissed) localStorage.setItem(updateDismissedVersionKey, dismissed);
    const info = vi.spyOn(toast, "info");
    let answered!: () => void;
    const checked = new Promise<void>((resolve) => (answered = resolve));
    startPage({
      check_for_updates: () => {
        setTimeout(answered);
        return { available: true, version: "0.2.0", body: "Fixes" };
      },
    });
    await checked;
    await waitFor(() =>
      expect(info.mock.calls).toEqual(shown ? [["Moravelle v0.2.0 is available — go to Settings to update."]] : []),
    );
  });

  it("shows the dashboard for a person view whose person is gone", async () => {
    const user = userEvent.setup();
    const core = startPage({
      list_omron_paired_devices: () => [
        {
          ble_id: "m1",
          device_identifier: "BP7250",
          model: "BP7255",
          bound_person_id: 1,
          bound_person_name: "Ann",
          is_disabled: false,
          last_seen_at: null,
          protocol: "omron",
        },
      ],
    });
    await screen.findByText("1 profile tracked");
    await user.click(sidebarPerson("Ann"));
    await screen.findByRole("heading", { name: "Ann" });

    // The person disappears (archived elsewhere) by the reload that follows a sync; someone else
    // is still tracked, so this is no first run.
    core.on("sync_omron_person_device", () => {
      core.on("get_home_cards", () => [{ ...ann, person_id: 2, person_name: "Bob" }]);
      return { success: true, new_readings: 0, message: "Synced." };
    });
    await user.click(screen.getAllByRole("button", { name: "Sync now" })[0]!);
    await waitFor(() => expect(screen.queryByRole("heading", { name: "Ann" })).not.toBeInTheDocument());
    expect(sidebarPerson("Bob")).toBeInTheDocument();
    // The view is still the person's: the navigation keeps Profiles current.
    expect(screen.getByRole("button", { name: "Profiles" })).toHaveAttribute("aria-current", "page");
  });
});
