// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { Medication, MedicationChange } from "../app/core/records";
import { homeBpSummary } from "../app/core/testRecords";
import { medicationsBlockLines, medicationsBlockParts } from "./medicationsBlock";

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

const change = (date: string, kind: MedicationChange["kind"], dose: string): MedicationChange => ({
  date,
  kind,
  name: "Ramipril",
  dose,
  before: homeBpSummary({ average: { systolic: 148, diastolic: 92, pulse: 70, pulse_count: 14 }, readings_used: 14 }),
  after: null,
});

describe("medicationsBlockLines", () => {
  it("lists what was taken during the report's days and the changes among them, oldest first", () => {
    const periods = [
      period({ medication_id: 3, name: "Bisoprolol", dose: "2.5 mg", schedule: "both", started_on: "2025-04-01" }),
      period({ medication_id: 2, dose: "10 mg", started_on: "2025-03-01", note: "with food" }),
      period({ medication_id: 1, stopped_on: "2025-02-28" }),
      period({ medication_id: 4, name: "Aspirin", dose: "100 mg", started_on: "2024-01-01", stopped_on: "2024-12-31" }),
    ];
    const changes = [change("2025-03-01", "change", "10 mg"), change("2025-01-05", "start", "5 mg")];
    expect(medicationsBlockLines({ periods, changes }, "2025-02-20", "2025-03-12")).toEqual([
      { text: "Taken during this period", style: "strong" },
      { text: "Ramipril 5 mg (Morning), Jan 5, 2025 to Feb 28, 2025", style: "plain" },
      { text: "Ramipril 10 mg (Morning), since Mar 1, 2025", style: "plain" },
      { text: "Note: with food", style: "small" },
      { text: "Changes during this period", style: "strong" },
      { text: "Mar 1, 2025: Ramipril changed to 10 mg", style: "plain" },
      {
        text: "Average before: 148/92 (14 readings). Average after: no complete week 14 or more days after the change.",
        style: "small",
      },
      {
        text: "Averages: the home-measurement week before each change, and the latest complete week from 14 days after it, before any later change.",
        style: "small",
      },
    ]);
  });

  it("says so when nothing was taken or changed during the days, and is left out without any medication", () => {
    const lines = medicationsBlockLines(
      { periods: [period({ stopped_on: "2025-01-31" })], changes: [] },
      "2025-03-01",
      "2025-03-12",
    );
    expect(lines.slice(0, 4).map((line) => line.text)).toEqual([
      "Taken during this period",
      "No medication is recorded for this period.",
      "Changes during this period",
      "No changes during this period.",
    ]);
    expect(medicationsBlockLines({ periods: [], changes: [] }, "2025-03-01", "2025-03-12")).toEqual([]);
  });
});

describe("medicationsBlockParts", () => {
  // A block of n lines is 44 + 16 (n - 1) + 16 high; a page's boxes end 40 above its bottom, at 752.
  it.each([
    ["under what ends above it, when it fits", 5, 400, [{ top: 424, newPage: false, first: 0, count: 5 }]],
    ["exactly to the page's margin", 5, 752 - 24 - 124, [{ top: 628, newPage: false, first: 0, count: 5 }]],
    ["on a new page when it does not fit", 5, 700, [{ top: 40, newPage: true, first: 0, count: 5 }]],
    [
      "over further pages when one page cannot hold it",
      50,
      700,
      [
        { top: 40, newPage: true, first: 0, count: 41 },
        { top: 40, newPage: true, first: 41, count: 9 },
      ],
    ],
    ["nothing without lines", 0, 400, []],
  ] as const)("%s", (_case, lines, bottom, parts) => {
    expect(medicationsBlockParts(lines, bottom)).toEqual(parts);
  });
});
