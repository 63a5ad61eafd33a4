import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it } from "vitest";
import type { HomeBpSummary, PersonReading } from "../../../app/core/records";
import { homeBpSummary } from "../../../app/core/testRecords";
import { PersonView } from "../PersonView";
import { card, renderScreen } from "../../../app/testing";

const latest: PersonReading = {
  taken_at: "2025-03-12T20:01:00",
  systolic: 142,
  diastolic: 88,
  pulse: 72,
  device_identifier: "BP7250",
  reading_id: 1,
  source: "monitor",
  note: null,
};

/** Shows Ann's person view and waits for its week to appear. */
async function showWeek(summary: (args: Record<string, unknown>) => HomeBpSummary, sync = () => ({})) {
  const shown = renderScreen(
    <PersonView card={card(1, "Ann", { latest })} hasAssignedMonitor onDataChanged={async () => {}} />,
    { get_person_readings: () => [latest], get_home_bp_summary: summary, sync_omron_person_device: sync },
  );
  await screen.findByRole("region", { name: "Home blood pressure" });
  return shown;
}

const week = () => screen.getByRole("region", { name: "Home blood pressure" });
const summaryCalls = (core: Awaited<ReturnType<typeof showWeek>>["core"]) =>
  core.calls.filter((c) => c.cmd === "get_home_bp_summary").map((c) => c.args);

describe("the person view's measurement week", () => {
  it("shows the status in words, the averages and which sessions each day had", async () => {
    const days = homeBpSummary().days.map((day, i) => (i === 3 ? { ...day, readings: 2, evening: 0 } : day));
    await showWeek(() => homeBpSummary({ days }));
    expect(await within(week()).findByText("At or above the home threshold (135/85)")).toBeInTheDocument();
    const region = within(week());
    expect(region.getByText("Talk to your doctor about these readings.")).toBeInTheDocument();
    expect(region.getByText("Week ending Mar 12, 2025")).toBeInTheDocument();
    const tile = (label: string) => region.getByText(label).parentElement?.textContent;
    expect([tile("Home average"), tile("Morning"), tile("Evening")]).toEqual([
      "136.4/84Home averagepulse 66.5",
      "131.2/81Morning12 readings, pulse 61",
      "141.6/87Evening12 readings, pulse 72",
    ]);
    expect(region.getByText("24 readings on 6 days, first day left out")).toBeInTheDocument();

    const strip = within(region.getByRole("list", { name: "Measurement days" })).getAllByRole("listitem");
    expect(strip).toHaveLength(7);
    expect(strip[0]).toHaveTextContent(/^Thu.*Mar 6.*Morning measured.*Evening measured.*Left out$/);
    expect(strip[3]).toHaveTextContent(/Sun.*Mar 9.*Morning measured.*No evening reading/);
    expect(strip[3]).not.toHaveTextContent("Left out");
  });

  it("says how many readings are still missing", async () => {
    await showWeek(() => homeBpSummary({ status: "insufficient", readings_used: 8, days_used: 4, evening: null }));
    expect(await within(week()).findByText("Not enough readings yet")).toBeInTheDocument();
    expect(within(week()).getByText("4 more readings needed")).toBeInTheDocument();
    expect(within(week()).getByText("Evening").parentElement).toHaveTextContent("--/--EveningNo readings");
  });

  it("moves back a week at a time and forward again to the latest week", async () => {
    const user = userEvent.setup();
    const { core } = await showWeek(({ endDate }) =>
      endDate === undefined
        ? homeBpSummary()
        : homeBpSummary({ period_end: endDate as string, status: "normal", readings_used: 13 }),
    );
    await within(week()).findByText("Week ending Mar 12, 2025");
    expect(within(week()).getByRole("button", { name: "Next week" })).toBeDisabled();

    await user.click(within(week()).getByRole("button", { name: "Previous week" }));
    await within(week()).findByText("Week ending Mar 5, 2025");
    await user.click(within(week()).getByRole("button", { name: "Previous week" }));
    await within(week()).findByText("Week ending Feb 26, 2025");
    expect(within(week()).getByText("Below the home threshold (135/85)")).toBeInTheDocument();

    await user.click(within(week()).getByRole("button", { name: "Next week" }));
    await within(week()).findByText("Week ending Mar 5, 2025");
    await user.click(within(week()).getByRole("button", { name: "Next week" }));
    await within(week()).findByText("Week ending Mar 12, 2025");
    expect(summaryCalls(core)).toEqual([
      { personId: 1 },
      { personId: 1, endDate: "2025-03-05" },
      { personId: 1, endDate: "2025-02-26" },
      { personId: 1, endDate: "2025-03-05" },
      { personId: 1 },
    ]);
  });

  it("loads the week again after a sync, keeping the week chosen", async () => {
    const user = userEvent.setup();
    const { core } = await showWeek(
      () => homeBpSummary({ period_end: "2025-03-05" }),
      () => ({ success: true, new_readings: 2, message: "Synced." }),
    );
    await user.click(await within(week()).findByRole("button", { name: "Previous week" }));
    await waitFor(() => expect(summaryCalls(core)).toHaveLength(2));
    await user.click(screen.getByRole("button", { name: "Sync now" }));
    await waitFor(() => expect(summaryCalls(core)).toHaveLength(3));
    expect(summaryCalls(core).at(-1)).toEqual({ personId: 1, endDate: "2025-02-26" });
  });
});
