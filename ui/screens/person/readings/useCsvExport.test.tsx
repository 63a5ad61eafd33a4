import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { homeBpSummary, personReading } from "../../../app/core/testRecords";
import { card, renderScreen } from "../../../app/testing";
import { toast } from "../../../app/toast";
import { PersonView } from "../PersonView";

const reading = personReading();

afterEach(() => vi.restoreAllMocks());

describe("Export CSV", () => {
  it.each([
    [
      "a saved file names its path",
      () => ({ saved: true, path: "/home/ann/r.csv" }),
      "success",
      "CSV of the last 7 days saved to /home/ann/r.csv",
    ],
    [
      "a failed save says why, never downloaded",
      () => {
        throw "Failed to save CSV file '/media/ro/r.csv': Read-only file system";
      },
      "error",
      "Failed to save CSV file '/media/ro/r.csv': Read-only file system",
    ],
  ] as const)("%s", async (_case, saveReadingsCsv, kind, text) => {
    const user = userEvent.setup();
    const shown = vi.spyOn(toast, kind);
    const success = vi.spyOn(toast, "success");
    URL.createObjectURL = vi.fn(() => "blob:csv");
    URL.revokeObjectURL = vi.fn();
    renderScreen(<PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />, {
      get_person_readings: () => [reading],
      get_home_bp_summary: () => homeBpSummary(),
      list_medications: () => [],
      get_medication_changes: () => [],
      export_readings_csv: () => "taken_at,systolic\r\n",
      save_readings_csv: saveReadingsCsv,
    });
    await user.click(await screen.findByRole("button", { name: "Export CSV" }));
    await waitFor(() => expect(shown).toHaveBeenCalledWith(text));
    expect(URL.createObjectURL).not.toHaveBeenCalled();
    if (kind === "error") expect(success).not.toHaveBeenCalled();
  });
});
