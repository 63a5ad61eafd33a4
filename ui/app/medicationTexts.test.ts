// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MedicationChange } from "./core/records";
import { homeBpSummary } from "./core/testRecords";
import { beforeAfterText, changeText, periodDatesText, scheduleText } from "./medicationTexts";

const change = (overrides: Partial<MedicationChange> = {}): MedicationChange => ({
  date: "2025-03-01",
  kind: "start",
  name: "Ramipril",
  dose: "5 mg",
  before: homeBpSummary({ average: { systolic: 148, diastolic: 92, pulse: 70, pulse_count: 14 }, readings_used: 14 }),
  after: homeBpSummary({ average: { systolic: 136, diastolic: 84, pulse: 68, pulse_count: 13 }, readings_used: 13 }),
  ...overrides,
});

describe("medication texts", () => {
  it.each([
    ["start", "Started Ramipril 5 mg"],
    ["change", "Ramipril changed to 5 mg"],
    ["stop", "Stopped Ramipril 5 mg"],
  ] as const)("a %s reads as a report of what happened", (kind, text) => {
    expect(changeText(change({ kind }))).toBe(text);
  });

  it.each([
    [
      "both weeks with enough readings",
      change(),
      "Average before: 148/92 (14 readings). Average after: 136/84 (13 readings).",
    ],
    [
      "a week with one decimal",
      change({
        after: homeBpSummary({
          average: { systolic: 136.5, diastolic: 84, pulse: 68, pulse_count: 12 },
          readings_used: 12,
        }),
      }),
      "Average before: 148/92 (14 readings). Average after: 136.5/84 (12 readings).",
    ],
    [
      "a week with too few readings keeps no average",
      change({
        before: homeBpSummary({
          status: "insufficient",
          readings_used: 1,
          average: { systolic: 180, diastolic: 95, pulse: 70, pulse_count: 1 },
        }),
      }),
      "Average before: not enough readings (1 reading). Average after: 136/84 (13 readings).",
    ],
    [
      "no complete week after the change yet",
      change({ after: null }),
      "Average before: 148/92 (14 readings). Average after: no complete week 14 or more days after the change.",
    ],
  ])("%s", (_case, value, text) => {
    expect(beforeAfterText(value)).toBe(text);
  });

  it("names the schedule in words and keeps the person's own", () => {
    expect(["morning", "evening", "both", "with lunch"].map(scheduleText)).toEqual([
      "Morning",
      "Evening",
      "Morning and evening",
      "with lunch",
    ]);
  });

  it("dates a period by its days, or since when while it is taken", () => {
    const period = { medication_id: 1, name: "Ramipril", dose: "5 mg", schedule: "morning", note: null };
    expect(periodDatesText({ ...period, started_on: "2025-01-05", stopped_on: null })).toBe("since Jan 5, 2025");
    expect(periodDatesText({ ...period, started_on: "2025-01-05", stopped_on: "2025-02-28" })).toBe(
      "Jan 5, 2025 to Feb 28, 2025",
    );
  });
});
