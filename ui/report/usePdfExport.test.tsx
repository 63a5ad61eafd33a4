import { screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { HomeCard } from "../app/core/records";
import { homeBpSummary, personReading } from "../app/core/testRecords";
import { NavigationProvider } from "../app/navigation/NavigationProvider";
import { toast } from "../app/toast";
import { PersonView } from "../screens/person/PersonView";
import { card, renderScreen } from "../app/testing";

// jsdom draws nothing, so the capture fails and the report carries the placeholder; the browser
// tests capture the real chart.
vi.mock("html-to-image", () => ({
  toCanvas: async () => {
    throw new Error("no canvas in jsdom");
  },
}));

const reading = personReading();

afterEach(() => vi.restoreAllMocks());

async function exportWith(savePdfReport: (args: Record<string, unknown>) => unknown, readings = [reading]) {
  const user = userEvent.setup();
  const { core } = renderScreen(
    <PersonView card={card(1, "Anne-Marie")} hasAssignedMonitor onDataChanged={async () => {}} />,
    {
      get_person_readings: () => readings,
      get_home_bp_summary: () => homeBpSummary(),
      list_medications: () => [],
      get_medication_changes: () => [],
      save_pdf_report: savePdfReport,
    },
  );
  // The chart block must show its drawn state (here: too few readings) before the report captures it;
  // a chart jsdom cannot draw is waited for by the report itself.
  if (readings.length === 1) await screen.findByText("Not enough data for chart", {}, { timeout: 15_000 });
  else await screen.findByRole("button", { name: "Export PDF" }, { timeout: 15_000 });
  await user.click(screen.getByRole("button", { name: "Export PDF" }));
  return core;
}

// The chart module and the PDF writer load on demand, which takes a while on a busy machine.
describe("Export PDF", { timeout: 30_000 }, () => {
  it.each([
    [
      "a saved file names its path",
      { saved: true, path: "/home/ann/r.pdf" },
      "success",
      "PDF saved to /home/ann/r.pdf",
    ],
    ["a save without a path", { saved: true, path: null }, "success", "PDF saved."],
    ["a cancelled dialog", { saved: false, path: null }, "plain", "PDF export canceled."],
  ] as const)("%s", async (_case, answer, kind, text) => {
    const shown = vi.spyOn(toast, kind);
    const core = await exportWith(() => answer);
    await waitFor(() => expect(shown).toHaveBeenCalledWith(text), { timeout: 10_000 });
    const call = core.calls.find((c) => c.cmd === "save_pdf_report")!;
    // The report's week is the one the view shows, whichever that is.
    expect(core.calls.filter((c) => c.cmd === "get_home_bp_summary").at(-1)?.args).toEqual({
      personId: 1,
      endDate: homeBpSummary().period_end,
    });
    // Its medication changes are those from its oldest reading on.
    expect(core.calls.filter((c) => c.cmd === "get_medication_changes").at(-1)?.args).toEqual({
      personId: 1,
      since: "2025-03-04",
    });
    expect(call.args.defaultFileName).toMatch(/^moravelle-anne-marie-readings-\d{4}-\d{2}-\d{2}\.pdf$/);
    const bytes = call.args.bytes as number[];
    expect(String.fromCharCode(...bytes.slice(0, 5))).toBe("%PDF-");
    expect(screen.getByRole("button", { name: "Export PDF" })).toBeEnabled();
  });

  it("a stored date the calendar does not have bounds neither the week nor the changes", async () => {
    const shown = vi.spyOn(toast, "success");
    const impossible = { ...reading, reading_id: 2, taken_at: "2025-02-30T08:00:00" };
    const core = await exportWith(() => ({ saved: true, path: null }), [reading, impossible]);
    await waitFor(() => expect(shown).toHaveBeenCalledWith("PDF saved."), { timeout: 10_000 });
    const last = (cmd: string) => core.calls.filter((c) => c.cmd === cmd).at(-1)?.args;
    // The week is the one the view shows; the changes count from the oldest date that exists.
    expect(last("get_home_bp_summary")).toEqual({ personId: 1, endDate: "2025-03-12" });
    expect(last("get_medication_changes")).toEqual({ personId: 1, since: "2025-03-04" });
  });

  it("runs one export per person: another person's button stays free, a double click sends one report", async () => {
    const user = userEvent.setup();
    let answerSave!: (answer: unknown) => void;
    const { core, rerender } = renderScreen(
      <PersonView card={card(1, "Ann")} hasAssignedMonitor onDataChanged={async () => {}} />,
      {
        get_person_readings: () => [reading],
        get_home_bp_summary: () => homeBpSummary(),
        list_medications: () => [],
        get_medication_changes: () => [],
        save_pdf_report: () => new Promise((resolve) => (answerSave = resolve)),
      },
    );
    const showing = (person: HomeCard) =>
      rerender(
        <NavigationProvider>
          <PersonView card={person} hasAssignedMonitor onDataChanged={async () => {}} />
        </NavigationProvider>,
      );
    const exportButton = () => screen.getByRole("button", { name: /Export PDF/ });
    await screen.findByText("Not enough data for chart", {}, { timeout: 15_000 });
    await user.dblClick(exportButton());
    await waitFor(() => expect(core.calls.filter((c) => c.cmd === "save_pdf_report")).toHaveLength(1), {
      timeout: 10_000,
    });

    showing(card(2, "Bob"));
    await screen.findByRole("heading", { name: "Bob" });
    await waitFor(() => expect(exportButton()).toBeEnabled());
    expect(exportButton()).not.toHaveAttribute("aria-busy");

    showing(card(1, "Ann"));
    await screen.findByRole("heading", { name: "Ann" });
    expect(exportButton()).toBeDisabled();
    answerSave({ saved: false, path: null });
    await waitFor(() => expect(exportButton()).toBeEnabled());
    expect(core.calls.filter((c) => c.cmd === "save_pdf_report")).toHaveLength(1);
  });

  it("downloads the same bytes in the web view when the core cannot save them", async () => {
    const success = vi.spyOn(toast, "success");
    const blobs: Blob[] = [];
    URL.createObjectURL = vi.fn((blob: Blob) => (blobs.push(blob), "blob:report"));
    URL.revokeObjectURL = vi.fn();
    const clicked = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (
      this: HTMLAnchorElement,
    ) {
      expect(this.download).toMatch(/^moravelle-anne-marie-readings-/);
    });
    const core = await exportWith(() => {
      throw "Saving files is not available in the dev server.";
    });
    await waitFor(() => expect(success).toHaveBeenCalledWith("PDF downloaded."), { timeout: 10_000 });
    expect(clicked).toHaveBeenCalledTimes(1);
    const sent = core.calls.find((c) => c.cmd === "save_pdf_report")!.args.bytes as number[];
    expect(Array.from(new Uint8Array(await blobs[0]!.arrayBuffer()))).toEqual(sent);
  });

  it("says why a save failed and neither downloads nor calls it saved", async () => {
    const error = vi.spyOn(toast, "error");
    const success = vi.spyOn(toast, "success");
    URL.createObjectURL = vi.fn(() => "blob:report");
    URL.revokeObjectURL = vi.fn();
    const failure = "Failed to save PDF file '/media/ro/r.pdf': Read-only file system";
    await exportWith(() => {
      throw failure;
    });
    await waitFor(() => expect(error).toHaveBeenCalledWith(failure), { timeout: 10_000 });
    expect(URL.createObjectURL).not.toHaveBeenCalled();
    expect(success).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Export PDF" })).toBeEnabled();
  });

  it("says so when the report cannot be made", async () => {
    const error = vi.spyOn(toast, "error");
    URL.createObjectURL = vi.fn(() => {
      throw new Error("out of memory");
    });
    await exportWith(() => {
      throw "Saving files is not available in the dev server.";
    });
    await waitFor(() => expect(error).toHaveBeenCalledWith("out of memory"), { timeout: 10_000 });
    expect(screen.getByRole("button", { name: "Export PDF" })).toBeEnabled();
  });
});
