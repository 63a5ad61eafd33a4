// @vitest-environment node
import { describe, expect, it } from "vitest";
import { bpCategory, isHighReading } from "./bpCategory";

describe("bpCategory", () => {
  it.each([
    [119, 79, "Normal"],
    [125, 79, "Elevated"],
    [120, 80, "Stage 1"],
    [129, 80, "Stage 1"],
    [139, 89, "Stage 1"],
    [140, 70, "Stage 2"],
    [110, 90, "Stage 2"],
    [150, 125, "Crisis"],
    [180, 60, "Crisis"],
    [100, 120, "Crisis"],
  ] as const)("%i/%i is %s", (systolic, diastolic, expected) => {
    expect(bpCategory(systolic, diastolic)).toBe(expected);
  });
});

describe("isHighReading", () => {
  it.each([
    [150, 85, true],
    [139, 89, false],
    [139, 90, true],
  ] as const)("%i/%i highlighted: %s", (systolic, diastolic, expected) => {
    expect(isHighReading(systolic, diastolic)).toBe(expected);
  });
});
