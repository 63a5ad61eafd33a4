// @vitest-environment node
import { describe, expect, it } from "vitest";
import { homeBpSummary } from "./core/testRecords";
import { homeStatusNote, homeStatusText, outsideSessionsText, readingsUsedText } from "./homeBpTexts";

describe("home week texts", () => {
  it.each([
    [
      "high",
      homeBpSummary(),
      "At or above the home threshold (135/85)",
      "Talk to your doctor about these readings.",
      "24 readings on 6 days, first day left out",
    ],
    [
      "normal",
      homeBpSummary({ status: "normal" }),
      "Below the home threshold (135/85)",
      null,
      "24 readings on 6 days, first day left out",
    ],
    [
      "insufficient",
      homeBpSummary({ status: "insufficient", readings_used: 8, days_used: 4 }),
      "Not enough readings yet",
      "4 more readings needed",
      "8 readings on 4 days, first day left out",
    ],
    [
      "one reading short",
      homeBpSummary({ status: "insufficient", readings_used: 11, days_used: 1 }),
      "Not enough readings yet",
      "1 more reading needed",
      "11 readings on 1 day, first day left out",
    ],
    [
      "a week with readings on its first day only",
      homeBpSummary({ status: "insufficient", readings_used: 0, days_used: 0, average: null }),
      "Not enough readings yet",
      "12 more readings needed",
      "No readings after the first day, which is left out",
    ],
    [
      "enough readings on too few days",
      homeBpSummary({ status: "insufficient", readings_used: 12, days_used: 2 }),
      "Not enough readings yet",
      "Readings on 1 more day needed",
      "12 readings on 2 days, first day left out",
    ],
    [
      "a week without readings",
      homeBpSummary({ status: "insufficient", readings_used: 0, days_used: 0, excluded_day: null, average: null }),
      "Not enough readings yet",
      "12 more readings needed",
      "No readings in this week",
    ],
  ])("%s", (_case, summary, status, note, used) => {
    expect([homeStatusText(summary), homeStatusNote(summary), readingsUsedText(summary)]).toEqual([status, note, used]);
  });

  it.each([
    [0, null],
    [1, "1 reading outside the morning and evening sessions is not counted"],
    [3, "3 readings outside the morning and evening sessions are not counted"],
  ])("%i readings outside the sessions", (count, text) => {
    expect(outsideSessionsText(homeBpSummary({ outside_sessions: count }))).toBe(text);
  });
});
