import { screen, within } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import type { HomeCard } from "../../app/core/records";
import { Dashboard } from "./Dashboard";
import { PersonCard } from "./PersonCard";
import { card, renderScreen } from "../../app/testing";

// Local (New York) 10:00 on 2025-03-22.
const now = new Date("2025-03-22T14:00:00Z");
const latestAt = (taken_at: string) => ({
  taken_at,
  systolic: 150,
  diastolic: 85,
  pulse: 72,
  device_identifier: "HEM-7150T-Z",
  source: "monitor" as const,
});

function shownCard(c: HomeCard) {
  renderScreen(<PersonCard card={c} now={now} onOpen={() => {}} />);
  return screen.getByRole("button");
}

describe("PersonCard", () => {
  it("shows a person without readings with placeholders", () => {
    const block = shownCard(card(1, "ann"));
    for (const text of [
      "A",
      "No bound device yet",
      "Not synced",
      "No readings",
      "7-day avg",
      "--",
      "Pulse bpm",
      "No readings yet",
    ]) {
      expect(within(block).getByText(text)).toBeInTheDocument();
    }
    expect(within(block).getAllByText("--/--")).toHaveLength(2);
  });

  it("shows the latest reading, its category, the averages as they stand and the age", () => {
    const block = shownCard(
      card(1, "Ann", {
        latest: latestAt("2025-03-22T08:00:00"),
        avg7: { systolic: 121.5, diastolic: 80, pulse: 64.2, count: 9, pulse_count: 9 },
        last_sync_success_at: "2025-03-22T13:00:00Z",
      }),
    );
    for (const text of [
      "Omron 5 Series",
      "Synced",
      "150/85",
      "Stage 2",
      "121.5/80",
      "9 readings",
      "72",
      "avg 64.2",
      "Last reading: 2h ago",
    ]) {
      expect(within(block).getByText(text)).toBeInTheDocument();
    }
  });

  it("names no device for a latest reading entered by hand", () => {
    const block = shownCard(
      card(1, "Ann", {
        latest: { ...latestAt("2025-03-22T08:00:00"), device_identifier: "Entered by hand", source: "manual" },
      }),
    );
    expect(within(block).getByText("Last reading entered by hand")).toBeInTheDocument();
    expect(within(block).queryByText("Entered by hand")).not.toBeInTheDocument();
  });

  it("shows a latest reading without a pulse as a dash, and of how many readings the pulse's mean is", () => {
    const block = shownCard(
      card(1, "Ann", {
        latest: { ...latestAt("2025-03-22T08:00:00"), pulse: null },
        avg7: { systolic: 121.5, diastolic: 80, pulse: 64.2, count: 9, pulse_count: 5 },
      }),
    );
    expect(within(block).getByText("–")).toBeInTheDocument();
    expect(within(block).getByText("avg 64.2 (5 of 9 readings)")).toBeInTheDocument();
  });

  it.each([
    [
      "an error beats a success",
      { last_error_code: "READ_TIMEOUT", last_sync_success_at: "2025-03-22T13:00:00Z" },
      "2025-03-22T08:00:00",
      "Sync error",
    ],
    [
      "a reading exactly 72 hours old",
      { last_sync_success_at: "2025-03-22T13:00:00Z" },
      "2025-03-19T10:00:00",
      "Stale",
    ],
    ["a reading 71 hours old", { last_sync_success_at: "2025-03-22T13:00:00Z" }, "2025-03-19T11:00:00", "Synced"],
    ["an empty error code counts as none", { last_error_code: "" }, "2025-03-22T08:00:00", "Not synced"],
  ])("badge: %s", (_case, sync, takenAt, badge) => {
    const block = shownCard(card(1, "Ann", { ...sync, latest: latestAt(takenAt) }));
    expect(within(block).getByText(badge)).toBeInTheDocument();
  });
});

describe("Dashboard", () => {
  it("counts profiles, synced people and people needing attention", () => {
    const fresh = new Date(Date.now() - 60 * 60_000).toISOString();
    const old = "2020-01-01T08:00:00";
    renderScreen(
      <Dashboard
        loading={false}
        loadError={null}
        cards={[
          card(1, "Ann", { latest: latestAt(fresh), last_sync_success_at: fresh }),
          card(2, "Bob", { latest: latestAt(old), last_sync_success_at: fresh }),
          card(3, "Cy"),
        ]}
      />,
    );
    expect(screen.getByText("3 profiles tracked")).toBeInTheDocument();
    const figure = (label: string) => screen.getByText(label, { selector: "div" }).previousElementSibling?.textContent;
    expect([figure("Profiles"), figure("Synced"), figure("Need Attention")]).toEqual(["3", "2", "2"]);
  });

  it("shows the raw load error", () => {
    renderScreen(<Dashboard loading={false} loadError="DB_NOT_FOUND" cards={[]} />);
    expect(screen.getByText("Could not load data")).toBeInTheDocument();
    expect(screen.getByText("DB_NOT_FOUND")).toBeInTheDocument();
  });
});
