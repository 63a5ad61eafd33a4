// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { PersonReading } from "../app/core/records";
import {
  rangeText,
  oldestFirst,
  reportFileName,
  reportSlug,
  rowHeight,
  summaryLines,
  tableParts,
} from "./reportLayout";

const reading = (taken_at: string, systolic = 120, diastolic = 80, pulse: number | null = 60): PersonReading => ({
  taken_at,
  systolic,
  diastolic,
  pulse,
  device_identifier: "BP7250",
  reading_id: 1,
  source: "monitor",
  note: null,
});

describe("file name", () => {
  it.each([
    ["Anne-Marie O'Neil", "anne-marie-o-neil"],
    ["  Dr. Bob__Smith!! ", "dr-bob-smith"],
    ["Zoë 2", "zo-2"],
    ["Ōöü 😀 ßß", "profile"],
    ["", "profile"],
  ])("slug of %j is %j", (name, slug) => {
    expect(reportSlug(name)).toBe(slug);
  });

  it("names the file after the person and today's local date", () => {
    // 01:30 UTC on the 13th is still the 12th in New York.
    expect(reportFileName("Mom", new Date("2025-03-13T01:30:00Z"))).toBe("moravelle-mom-readings-2025-03-12.pdf");
    // The CSV export holds the period on screen, and says which.
    expect(reportFileName("Mom", new Date("2025-03-13T12:00:00Z"), "csv", 30)).toBe(
      "moravelle-mom-readings-last-30-days-2025-03-13.csv",
    );
  });
});

describe("summary", () => {
  it("gives the range oldest to newest whatever the order, and one day twice", () => {
    const week = [reading("2025-03-12T20:00:00"), reading("2025-03-05T07:00:00"), reading("2025-03-09T08:00:00")];
    expect(rangeText(oldestFirst(week))).toBe("Mar 5, 2025 - Mar 12, 2025");
    expect(rangeText(oldestFirst([reading("2025-03-05T21:00:00"), reading("2025-03-05T07:00:00")]))).toBe(
      "Mar 5, 2025 - Mar 5, 2025",
    );
  });

  it("rounds the averages half upward, at their baselines", () => {
    const lines = summaryLines(
      "Ann",
      [reading("2025-03-05T08:00:00", 120, 80, 61), reading("2025-03-04T08:00:00", 121, 81, 62)],
      new Date("2025-03-12T15:00:00Z"),
    );
    expect(lines).toEqual([
      { text: "Profile: Ann", y: 70 },
      { text: "Range: Mar 4, 2025 - Mar 5, 2025", y: 86 },
      { text: "Generated: Mar 12, 2025, 11:00 AM", y: 102 },
      { text: "Average BP: 121 / 81", y: 126 },
      { text: "Average Pulse: 62 bpm", y: 142 },
      { text: "Total readings: 2", y: 158 },
    ]);
  });

  it("takes the pulse's mean over the readings that have one, and says so", () => {
    const pulseLine = (...pulses: Array<number | null>) =>
      summaryLines(
        "Ann",
        pulses.map((pulse, i) => reading(`2025-03-0${i + 1}T08:00:00`, 120, 80, pulse)),
        new Date("2025-03-12T15:00:00Z"),
      )[4]?.text;
    expect(pulseLine(70, null, 70, null)).toBe("Average Pulse: 70 bpm (2 of 4 readings)");
    expect(pulseLine(null, null)).toBe("Average Pulse: –");
  });
});

const plainRows = (count: number) => Array<number>(count).fill(rowHeight(0));

describe("tableParts", () => {
  it.each([
    [
      "21 rows under a 200-point chart",
      21,
      200,
      [
        { top: 412, first: 0, count: 12 },
        { top: 40, first: 12, count: 9 },
      ],
    ],
    [
      "a chart too tall for any row still places one",
      3,
      700,
      [
        { top: 912, first: 0, count: 1 },
        { top: 40, first: 1, count: 2 },
      ],
    ],
    ["one row", 1, 170, [{ top: 382, first: 0, count: 1 }]],
    ["nothing to place", 0, 170, []],
  ])("%s", (_case, rows, chartHeight, parts) => {
    expect(tableParts(plainRows(rows), chartHeight)).toEqual(
      parts.map((part) => ({ ...part, rowsHeight: 26 * part.count })),
    );
  });

  it("gives a noted row its note's lines from the page's room", () => {
    // 313 points of room under a 200-point chart: twelve plain rows, or one noted row and ten plain ones.
    expect(tableParts([rowHeight(1), ...plainRows(20)], 200)).toEqual([
      { top: 412, first: 0, count: 11, rowsHeight: 38 + 260 },
      { top: 40, first: 11, count: 10, rowsHeight: 260 },
    ]);
  });

  it("fills every continuation page with 26 rows and places each row once", () => {
    const parts = tableParts(plainRows(200), 170);
    expect(parts.map((p) => p.count)).toEqual([13, 26, 26, 26, 26, 26, 26, 26, 5]);
    expect(parts.map((p) => p.first)).toEqual([0, 13, 39, 65, 91, 117, 143, 169, 195]);
  });
});
