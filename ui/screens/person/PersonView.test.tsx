import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HomeCard, PersonReading } from "../../app/core/records";
import { toast } from "../../app/toast";
import { PersonView } from "./PersonView";
import { NavigationProvider } from "../../app/navigation/NavigationProvider";
import { card, renderScreen } from "../../app/testing";

const reading = (taken_at: string, systolic: number, diastolic: number, pulse: number | null): PersonReading => ({
  taken_at,
  systolic,
  diastolic,
  pulse,
  device_identifier: "BP7250",
  reading_id: Date.parse(taken_at),
  source: "monitor",
  note: null,
});

afterEach(() => vi.restoreAllMocks());

describe("PersonView", () => {
  it("averages the loaded readings half upward and takes the latest from the card", async () => {
    const ann = card(1, "Ann", { latest: reading("2025-03-05T08:00:00", 111, 70, 60) });
    renderScreen(<PersonView card={ann} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [
        reading("2025-03-04T08:00:00", 121, 80, 61),
        reading("2025-03-03T08:00:00", 120, 79, 60),
      ],
    });
    await screen.findByText("2 readings");
    const tile = (label: string) => screen.getByText(label).previousElementSibling?.textContent;
    expect([tile("Latest BP"), tile("Avg systolic"), tile("Avg diastolic"), tile("Avg pulse")]).toEqual([
      "111/70",
      "121",
      "80",
      "61",
    ]);
  });

  it("shows a reading without a pulse as a dash and leaves it out of the pulse's average", async () => {
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [
        reading("2025-03-05T08:00:00", 121, 80, null),
        reading("2025-03-04T08:00:00", 121, 80, 70),
        reading("2025-03-03T08:00:00", 120, 79, 71),
      ],
    });
    await screen.findByText("3 readings");
    expect(screen.getByText("Avg pulse").previousElementSibling).toHaveTextContent("71");
    const pulses = screen.getAllByRole("row").map((row) => row.querySelectorAll("td")[3]?.textContent);
    expect(pulses.slice(1)).toEqual(["–", "70", "71"]);
  });

  it("marks the two readings of one moment, one entered by hand and one from a monitor", async () => {
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [
        reading("2025-03-05T08:00:00", 121, 80, 60),
        { ...reading("2025-03-04T08:00:00", 135, 85, 70), reading_id: 7, source: "manual" as const },
        reading("2025-03-04T08:00:00", 131, 79, 66),
      ],
    });
    await screen.findByText("3 readings");
    const marked = screen
      .getAllByRole("row")
      .map((row) => row.textContent?.includes("Same time as another reading") ?? false);
    expect(marked.slice(1)).toEqual([false, true, true]);
  });

  it("shows a single reading in the tiles and the table but draws no chart", async () => {
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [reading("2025-03-04T08:00:00", 150, 85, 61)],
    });
    expect(await screen.findByText("1 reading")).toBeInTheDocument();
    // The chart module loads on demand, which takes a while on a busy machine.
    expect(await screen.findByText("Not enough data for chart", {}, { timeout: 15_000 })).toBeInTheDocument();
    expect(screen.getByText("--/--")).toBeInTheDocument();
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows).toHaveLength(1);
    expect(rows[0]).toHaveClass("bg-danger-light/45");
    expect(rows[0]).toHaveTextContent("Stage 2");
  });

  it("reloads with the chosen range and a limit of 200", async () => {
    const user = userEvent.setup();
    const { core } = renderScreen(
      <PersonView card={card(4, "Ann")} hasAssignedMonitor={false} onDataChanged={async () => {}} />,
      {
        get_person_readings: () => [],
      },
    );
    await screen.findByText("No readings in the last 7 days");
    expect(
      screen.getByText("No device is assigned to this profile yet. Add a monitor to start collecting readings."),
    ).toBeInTheDocument();
    await user.click(screen.getByRole("button", { name: "30d" }));
    await screen.findByText("No readings in the last 30 days");
    expect(core.calls.filter((c) => c.cmd === "get_person_readings").map((c) => c.args)).toEqual([
      { personId: 4, days: 7, limit: 200 },
      { personId: 4, days: 30, limit: 200 },
    ]);
  });

  it("maps a failed sync into an error toast, the core's text under the advice, and still reloads the cards", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const onDataChanged = vi.fn(async () => {
      throw "reload failed too";
    });
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={onDataChanged} />, {
      get_person_readings: () => [],
      sync_omron_person_device: () => {
        throw "connect: CONNECT_TIMEOUT after 10000 ms";
      },
    });
    await screen.findByText("No readings in the last 7 days");
    const [headerSync] = screen.getAllByRole("button", { name: "Sync now" });
    await user.click(headerSync!);
    await waitFor(() =>
      expect(error).toHaveBeenCalledWith(
        "Connection timed out. Try moving closer to the device and syncing again.",
        "connect: CONNECT_TIMEOUT after 10000 ms",
      ),
    );
    expect(onDataChanged).toHaveBeenCalledTimes(1);
    await waitFor(() => expect(headerSync).toBeEnabled());
  });

  it("a sync that succeeds says so and reloads the readings even when refreshing the cards fails", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const success = vi.spyOn(toast, "success");
    const onDataChanged = vi.fn(async () => {
      throw "DB_NOT_FOUND";
    });
    const { core } = renderScreen(
      <PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={onDataChanged} />,
      {
        get_person_readings: () => [],
        sync_omron_person_device: () => ({ success: true, new_readings: 0, message: "Synced." }),
      },
    );
    await screen.findByText("No readings in the last 7 days");
    const [headerSync] = screen.getAllByRole("button", { name: "Sync now" });
    await user.click(headerSync!);
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "get_person_readings")).toHaveLength(2));
    await waitFor(() => expect(headerSync).toBeEnabled());
    expect(onDataChanged).toHaveBeenCalledTimes(1);
    expect(error).not.toHaveBeenCalled();
    expect(success).toHaveBeenCalledWith("Synced.");
  });

  it("leaves another person's Sync now free while one person's sync runs", async () => {
    const user = userEvent.setup();
    let finishSync!: () => void;
    const { rerender } = renderScreen(
      <PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />,
      {
        get_person_readings: () => [],
        sync_omron_person_device: () =>
          new Promise(
            (resolve) => (finishSync = () => resolve({ success: true, new_readings: 0, message: "Synced." })),
          ),
      },
    );
    const showing = (person: HomeCard) =>
      rerender(
        <NavigationProvider>
          <PersonView card={person} hasAssignedMonitor onDataChanged={async () => {}} />
        </NavigationProvider>,
      );
    // A running sync's spinner adds "Loading" to the button's name.
    const syncButtons = () => screen.getAllByRole("button", { name: /Sync now/ });
    await screen.findByText("No readings in the last 7 days");
    await user.click(syncButtons()[0]!);
    await waitFor(() => expect(syncButtons()[0]).toBeDisabled());

    showing(card(2, "Bob"));
    await screen.findByRole("heading", { name: "Bob" });
    for (const button of syncButtons()) {
      expect(button).toBeEnabled();
      expect(button).not.toHaveAttribute("aria-busy");
    }

    showing(card(1, "Ann"));
    await screen.findByRole("heading", { name: "Ann" });
    expect(syncButtons()[0]).toBeDisabled();
    finishSync();
    await waitFor(() => expect(syncButtons()[0]).toBeEnabled());
  });

  it("after a sync that ends once another person is shown, lists that person's readings", async () => {
    const user = userEvent.setup();
    let finishSync!: () => void;
    const { core, rerender } = renderScreen(
      <PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />,
      {
        get_person_readings: ({ personId }) =>
          personId === 1
            ? [reading("2025-03-04T08:00:00", 121, 80, 61)]
            : [reading("2025-03-04T08:00:00", 150, 95, 70), reading("2025-03-03T08:00:00", 140, 90, 70)],
        sync_omron_person_device: () =>
          new Promise(
            (resolve) => (finishSync = () => resolve({ success: true, new_readings: 0, message: "Synced." })),
          ),
      },
    );
    await screen.findByText("1 reading");
    await user.click(screen.getByRole("button", { name: "Sync now" }));
    rerender(
      <NavigationProvider>
        <PersonView card={card(2, "Bob")} hasAssignedMonitor onDataChanged={async () => {}} />
      </NavigationProvider>,
    );
    await screen.findByText("2 readings");
    finishSync();
    await waitFor(() => expect(screen.getByRole("button", { name: "Sync now" })).toBeEnabled());
    expect(core.calls.filter((c) => c.cmd === "get_person_readings").at(-1)?.args).toEqual({
      personId: 2,
      days: 7,
      limit: 200,
    });
    expect(screen.getByText("2 readings")).toBeInTheDocument();
  });

  it("offers a monitor's reading its note only, and reloads readings and cards after a note is saved", async () => {
    const user = userEvent.setup();
    const onDataChanged = vi.fn(async () => {});
    const byHand = { ...reading("2025-03-04T08:00:00", 121, 80, 61), source: "manual" as const, note: "after coffee" };
    const { core } = renderScreen(
      <PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={onDataChanged} />,
      {
        get_person_readings: () => [byHand, reading("2025-03-03T08:00:00", 120, 79, 60)],
        set_reading_note: () => ({ success: true, message: "Note saved." }),
      },
    );
    await screen.findByText("2 readings");
    const menus = screen.getAllByRole("button", { name: /^Actions for the reading of / });
    const items = async (menu: HTMLElement) => {
      await user.click(menu);
      const labels = (await screen.findAllByRole("menuitem")).map((item) => item.textContent);
      await user.keyboard("{Escape}");
      return labels;
    };
    expect(await items(menus[1]!)).toEqual(["Add note"]);
    expect(await items(menus[0]!)).toEqual(["Edit note", "Edit reading", "Delete reading"]);

    await user.click(menus[0]!);
    await user.click(await screen.findByRole("menuitem", { name: "Edit note" }));
    const note = await screen.findByLabelText("Note");
    await user.clear(note);
    await user.type(note, "left arm");
    await user.click(screen.getByRole("button", { name: "Save note" }));
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "get_person_readings")).toHaveLength(2));
    expect(core.calls.find((c) => c.cmd === "set_reading_note")?.args).toEqual({
      readingId: byHand.reading_id,
      note: "left arm",
    });
    expect(onDataChanged).toHaveBeenCalledTimes(1);
    // The table stayed in place while it reloaded, and the row's menu has the focus back.
    await waitFor(() => expect(menus[0]).toHaveFocus());
    expect(menus[0]).toBeInTheDocument();
  });

  it("keeps the table on screen while it reloads after a delete, and gives it the focus the row took", async () => {
    const user = userEvent.setup();
    const byHand = { ...reading("2025-03-04T08:00:00", 121, 80, 61), source: "manual" as const };
    const kept = reading("2025-03-03T08:00:00", 120, 79, 60);
    let deleted = false;
    let answerReload!: () => void;
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () =>
        deleted ? new Promise((resolve) => (answerReload = () => resolve([kept]))) : [byHand, kept],
      delete_reading: () => {
        deleted = true;
        return { success: true, message: "Reading deleted." };
      },
    });
    await screen.findByText("2 readings");
    const table = screen.getByRole("region", { name: "Readings" });
    await user.click(screen.getAllByRole("button", { name: /^Actions for the reading of / })[0]!);
    await user.click(await screen.findByRole("menuitem", { name: "Delete reading" }));
    await user.click(await screen.findByRole("button", { name: "Delete reading" }));
    await waitFor(() => expect(answerReload).toBeDefined());
    expect(screen.getByRole("region", { name: "Readings" })).toBe(table);
    answerReload();
    await screen.findByText("1 reading");
    expect(screen.getByRole("region", { name: "Readings" })).toBe(table);
    await waitFor(() => expect(table).toHaveFocus());
  });

  it.each([
    [
      "a success wins over a stored error",
      { last_sync_success_at: "2020-01-01T00:00:00Z", last_error_code: "READ_TIMEOUT" },
      /^Last synced /,
    ],
    [
      "a stored error shows mapped",
      { last_error_code: "READ_TIMEOUT" },
      /^Reading timed out\. Make sure the device is nearby and try again\.$/,
    ],
    ["never synced", {}, /^Not synced yet$/],
  ])("subtitle: %s", async (_case, sync, expected) => {
    renderScreen(<PersonView card={card(1, "Ann", sync)} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [],
    });
    expect(await screen.findByText(expected)).toBeInTheDocument();
  });
});
