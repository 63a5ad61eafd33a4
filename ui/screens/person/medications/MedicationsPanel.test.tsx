import { screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Medication, MedicationChange } from "../../../app/core/records";
import { homeBpSummary } from "../../../app/core/testRecords";
import { card, renderScreen } from "../../../app/testing";
import { toast } from "../../../app/toast";
import { MedicationsPanel } from "./MedicationsPanel";

const period = (overrides: Partial<Medication>): Medication => ({
  medication_id: 1,
  name: "Ramipril",
  dose: "5 mg",
  schedule: "morning",
  started_on: "2025-01-05",
  stopped_on: null,
  note: null,
  ...overrides,
});

const periods = [
  period({ medication_id: 2, dose: "10 mg", started_on: "2025-03-01", note: "with food" }),
  period({ medication_id: 3, name: "Aspirin", dose: "100 mg", schedule: "after lunch", stopped_on: "2025-02-01" }),
  period({ medication_id: 1, stopped_on: "2025-02-28" }),
];

const changes: MedicationChange[] = [
  {
    date: "2025-03-01",
    kind: "change",
    name: "Ramipril",
    dose: "10 mg",
    before: homeBpSummary({ average: { systolic: 148, diastolic: 92, pulse: 70, pulse_count: 14 }, readings_used: 14 }),
    after: null,
  },
];

afterEach(() => vi.restoreAllMocks());

describe("MedicationsPanel", () => {
  it("lists what is taken now, the changes with the weeks around them, and what was taken before", async () => {
    renderScreen(<MedicationsPanel personId={1} onChanged={async () => {}} />, {
      list_medications: () => periods,
      get_medication_changes: () => changes,
    });
    const now = await screen.findByRole("heading", { name: "Taken now" });
    expect(now.nextElementSibling).toHaveTextContent("Ramipril 10 mg · Morning · since Mar 1, 2025with food");
    expect(screen.getByRole("heading", { name: "Changes in the last 12 months" }).nextElementSibling).toHaveTextContent(
      "Mar 1, 2025 Ramipril changed to 10 mgAverage before: 148/92 (14 readings). Average after: no complete week 14 " +
        "or more days after the change.",
    );
    const earlier = screen.getByRole("heading", { name: "Earlier" }).nextElementSibling as HTMLElement;
    expect(
      within(earlier)
        .getAllByRole("listitem")
        .map((item) => item.textContent),
    ).toEqual([
      "Aspirin 100 mg · after lunch · Jan 5, 2025 to Feb 1, 2025",
      "Ramipril 5 mg · Morning · Jan 5, 2025 to Feb 28, 2025",
    ]);
  });

  it("changes a dose, placing a refusal beside its field, then reloads the panel and the chart", async () => {
    const user = userEvent.setup();
    const onChanged = vi.fn(async () => {});
    const success = vi.spyOn(toast, "success");
    const { core } = renderScreen(<MedicationsPanel personId={1} onChanged={onChanged} />, {
      list_medications: () => periods,
      get_medication_changes: () => changes,
      change_medication_dose: (args) => {
        if (args.dose === "") throw "Dose cannot be empty.";
        return 4;
      },
    });
    await user.click(await screen.findByRole("button", { name: "Actions for Ramipril 10 mg" }));
    await user.click(await screen.findByRole("menuitem", { name: "Change dose…" }));
    const changedOn = await screen.findByLabelText("Changed on");
    await user.clear(changedOn);
    await user.type(changedOn, "2025-04-01");
    await user.click(screen.getByRole("button", { name: "Change dose" }));
    const dose = screen.getByLabelText("New dose");
    expect(dose).toHaveAccessibleDescription("Dose cannot be empty.");
    expect(dose).toHaveAttribute("aria-invalid", "true");

    await user.type(dose, "2.5 mg");
    await user.click(screen.getByRole("button", { name: "Change dose" }));
    await waitFor(() => expect(success).toHaveBeenCalledWith("Dose changed."));
    expect(core.calls.filter((c) => c.cmd === "change_medication_dose").at(-1)?.args).toEqual({
      medicationId: 2,
      dose: "2.5 mg",
      changedOn: "2025-04-01",
    });
    expect(core.calls.filter((c) => c.cmd === "list_medications")).toHaveLength(2);
    expect(onChanged).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole("dialog")).not.toBeInTheDocument();
  });

  it("adds a medication with the household's names offered, and places an overlap beside its start", async () => {
    const user = userEvent.setup();
    const { core } = renderScreen(<MedicationsPanel personId={1} onChanged={async () => {}} />, {
      list_medications: (args) => (args.personId === 1 ? periods : [period({ name: "Bisoprolol" })]),
      get_medication_changes: () => [],
      get_home_cards: () => [card(1, "Ann"), card(2, "Bo")],
      add_medication: () => {
        throw "Dates overlap another period of Ramipril (from 2025-03-01, still taken).";
      },
    });
    await user.click(await screen.findByRole("button", { name: "Add medication" }));
    const name = await screen.findByLabelText("Name");
    await waitFor(() =>
      expect(
        Array.from(document.getElementById(name.getAttribute("list")!)!.querySelectorAll("option"), (o) => o.value),
      ).toEqual(["Aspirin", "Bisoprolol", "Ramipril"]),
    );
    await user.type(name, "ramipril");
    await user.type(screen.getByLabelText("Dose"), "1 mg");
    await user.click(screen.getByRole("button", { name: "When taken" }));
    await user.click(await screen.findByRole("option", { name: "Other…" }));
    await user.type(screen.getByLabelText("When taken, in your words"), "at noon");
    const started = screen.getByLabelText("Started on");
    await user.clear(started);
    await user.type(started, "2025-04-01");
    await user.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Add medication" }));
    await waitFor(() =>
      expect(started).toHaveAccessibleDescription(
        "Dates overlap another period of Ramipril (from 2025-03-01, still taken).",
      ),
    );
    expect(core.calls.find((c) => c.cmd === "add_medication")?.args).toEqual({
      personId: 1,
      name: "ramipril",
      dose: "1 mg",
      schedule: "at noon",
      startedOn: "2025-04-01",
      note: null,
    });
  });
  it("deletes a period only after confirmation, and keeps it with the reason when the core refuses", async () => {
    const user = userEvent.setup();
    const error = vi.spyOn(toast, "error");
    const success = vi.spyOn(toast, "success");
    let refuse = true;
    const { core } = renderScreen(<MedicationsPanel personId={1} onChanged={async () => {}} />, {
      list_medications: () => periods,
      get_medication_changes: () => [],
      delete_medication: () => {
        if (refuse) throw "The store is busy. Try again in a moment.";
        return { success: true, message: "Medication deleted." };
      },
    });
    const remove = async () => {
      await user.click(await screen.findByRole("button", { name: "Actions for Aspirin 100 mg" }));
      await user.click(await screen.findByRole("menuitem", { name: "Delete…" }));
      const dialog = await screen.findByRole("dialog", { name: "Delete medication?" });
      await user.click(within(dialog).getByRole("button", { name: "Delete medication" }));
      await waitFor(() => expect(screen.queryByRole("dialog")).not.toBeInTheDocument());
    };

    await remove();
    expect(error).toHaveBeenCalledWith(expect.stringContaining("The store is busy."));
    expect(success).not.toHaveBeenCalled();

    refuse = false;
    await remove();
    await waitFor(() => expect(success).toHaveBeenCalledWith("Medication deleted."));
    expect(core.calls.filter((c) => c.cmd === "delete_medication").map((c) => c.args)).toEqual([
      { medicationId: 3 },
      { medicationId: 3 },
    ]);
  });
});
