// @vitest-environment node
import { describe, expect, it } from "vitest";
import { homeBpSummary } from "../app/core/testRecords";
import { homeBlockLines } from "./homeBpBlock";

describe("homeBlockLines", () => {
  it("states the period, the figures, the status with its advice, the threshold and the protocol", () => {
    expect(homeBlockLines(homeBpSummary()).map((line) => line.text)).toEqual([
      "Period: Mar 6, 2025 - Mar 12, 2025",
      "24 readings on 6 days, first day left out (Mar 6, 2025)",
      "Home average: 136.4/84 mmHg, pulse 66.5 bpm",
      "Morning (04:00–11:59): 131.2/81 mmHg, pulse 61 bpm, 12 readings",
      "Evening (18:00–23:59): 141.6/87 mmHg, pulse 72 bpm, 12 readings",
      "Status: At or above the home threshold (135/85)",
      "Talk to your doctor about these readings.",
      "Home threshold: 135/85 mmHg (systolic or diastolic at or above it)",
      "Averages follow the home-measurement protocol: first day left out, morning 04:00–11:59, evening 18:00–23:59.",
    ]);
  });

  it("says what is missing in a week without enough readings", () => {
    const lines = homeBlockLines(
      homeBpSummary({
        status: "insufficient",
        excluded_day: null,
        readings_used: 0,
        days_used: 0,
        average: null,
        morning: null,
        evening: null,
      }),
    );
    expect(lines.slice(1, 7).map((line) => line.text)).toEqual([
      "No readings in this week",
      "Home average: no readings",
      "Morning (04:00–11:59): no readings",
      "Evening (18:00–23:59): no readings",
      "Status: Not enough readings yet",
      "12 more readings needed",
    ]);
    expect(lines.map((line) => line.style).filter((style) => style !== "plain")).toEqual(["strong", "small"]);
  });
});
