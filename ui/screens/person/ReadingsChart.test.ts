// @vitest-environment node
import { describe, expect, it } from "vitest";
import { dayTicks, referenceLines } from "./ReadingsChart";

const points = (pairs: Array<[number, number]>) =>
  pairs.map(([systolic, diastolic], index) => ({
    index,
    day: "2025-03-05",
    label: "Mar 5",
    systolic,
    diastolic,
    pulse: 60,
  }));

describe("dayTicks", () => {
  const onDays = (days: string[]) =>
    days.map((day, index) => ({ index, day, label: day.slice(5), systolic: 120, diastolic: 80, pulse: 60 }));

  it.each([
    [
      "two readings a day name each day once, at its first reading",
      ["2025-12-10", "2025-12-10", "2025-12-11", "2025-12-11", "2025-12-12"],
      [0, 2, 4],
    ],
    ["one reading a day names every point", ["2025-12-10", "2025-12-11", "2025-12-12"], [0, 1, 2]],
    ["one day names its first point only", ["2025-12-10", "2025-12-10", "2025-12-10"], [0]],
  ])("%s", (_case, days, expected) => {
    expect(dayTicks(onDays(days))).toEqual(expected);
  });
});

describe("referenceLines", () => {
  it.each([
    [
      "all above both lines",
      [
        [130, 85],
        [160, 100],
      ],
      { systolic120: false, diastolic80: false },
    ],
    [
      "both lines inside",
      [
        [115, 75],
        [135, 88],
      ],
      { systolic120: true, diastolic80: true },
    ],
    [
      "a line on the edge of the range",
      [
        [120, 80],
        [140, 95],
      ],
      { systolic120: true, diastolic80: true },
    ],
    [
      "all below both lines",
      [
        [100, 60],
        [110, 70],
      ],
      { systolic120: false, diastolic80: false },
    ],
  ] as const)("%s", (_case, pairs, expected) => {
    expect(referenceLines(points(pairs.map(([s, d]) => [s, d])))).toEqual(expected);
  });
});
