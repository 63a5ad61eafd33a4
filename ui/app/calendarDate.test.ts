// @vitest-environment node
import { describe, expect, it } from "vitest";
import { isCalendarDate, shiftIsoDate } from "./calendarDate";

describe("shiftIsoDate", () => {
  it.each([
    ["2025-03-12", -7, "2025-03-05"],
    ["2025-03-12", 7, "2025-03-19"],
    // Across the test zone's change to summer time, which a local-time count would shift by an hour.
    ["2025-03-13", -7, "2025-03-06"],
    ["2024-03-05", -7, "2024-02-27"],
    ["2024-03-06", -7, "2024-02-28"],
    ["2024-02-29", 7, "2024-03-07"],
    ["2025-01-03", -7, "2024-12-27"],
    ["0050-01-08", -7, "0050-01-01"],
  ])("%s %i days is %s", (date, days, expected) => {
    expect(shiftIsoDate(date, days)).toBe(expected);
  });
});

describe("isCalendarDate", () => {
  it.each([
    ["2025-04-30", true],
    ["2025-04-31", false],
    ["2024-02-29", true],
    ["2025-02-29", false],
    ["2025-13-01", false],
    ["2025-4-30", false],
  ])("%s is %s", (date, expected) => {
    expect(isCalendarDate(date)).toBe(expected);
  });
});
