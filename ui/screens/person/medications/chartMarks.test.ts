// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { MedicationChange } from "../../../app/core/records";
import { chartMarks } from "./chartMarks";

const change = (date: string, kind: MedicationChange["kind"] = "start", name = "Ramipril"): MedicationChange => ({
  date,
  kind,
  name,
  dose: "5 mg",
  before: null,
  after: null,
});

// Two readings a day on the 10th and 12th, one on the 15th.
const days = ["2025-03-10", "2025-03-10", "2025-03-12", "2025-03-12", "2025-03-15"];

describe("chartMarks", () => {
  it.each([
    ["a change on a day with readings marks its first reading", [change("2025-03-12")], [[2, "2025-03-12", 1]]],
    ["a change between two days lies halfway", [change("2025-03-13")], [[3.5, "2025-03-13", 1]]],
    [
      "on the first and the last day shown",
      [change("2025-03-15"), change("2025-03-10")],
      [
        [0, "2025-03-10", 1],
        [4, "2025-03-15", 1],
      ],
    ],
    ["before or after the days shown, none", [change("2025-03-16"), change("2025-03-09")], []],
    [
      "a stop and a start on one day share one mark",
      [change("2025-03-11", "start", "Amlodipine"), change("2025-03-11", "stop")],
      [[1.5, "2025-03-11", 2]],
    ],
  ] as const)("%s", (_case, changes, expected) => {
    expect(chartMarks(days, changes).map((mark) => [mark.position, mark.date, mark.changes.length])).toEqual(expected);
  });

  it("lists a day's changes oldest first, as they came newest first", () => {
    const [mark] = chartMarks(days, [change("2025-03-11", "start", "Amlodipine"), change("2025-03-11", "stop")]);
    expect(mark!.changes.map((c) => c.kind)).toEqual(["stop", "start"]);
  });

  it("marks nothing on a chart without readings", () => {
    expect(chartMarks([], [change("2025-03-12")])).toEqual([]);
  });
});
