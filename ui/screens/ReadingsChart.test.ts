// @vitest-environment node
import { describe, expect, it } from "vitest";
import { referenceLines } from "./ReadingsChart";

const points = (pairs: Array<[number, number]>) =>
  pairs.map(([systolic, diastolic]) => ({ label: "Mar 5", systolic, diastolic, pulse: 60 }));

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
