// @vitest-environment node
import { describe, expect, it } from "vitest";
import { formatAverage } from "./format";
import { formatPulse, measuredPulses, pulseMean } from "./pulse";

describe("pulse", () => {
  it("shows a pulse that was not measured as a dash and leaves it out of the mean", () => {
    expect([formatPulse(64), formatPulse(null)]).toEqual(["64", "–"]);
    expect(measuredPulses([{ pulse: 70 }, { pulse: null }, { pulse: 58 }])).toEqual([70, 58]);
  });

  it.each([
    [70, 12, 12, "70 bpm"],
    [70.5, 6, 12, "70.5 bpm (6 of 12 readings)"],
    [null, 0, 12, "–"],
  ])("a mean of %s over %i of %i readings reads %s", (mean, withPulse, count, text) => {
    expect(pulseMean(mean, withPulse, count, formatAverage, " bpm")).toBe(text);
  });
});
