import { describe, expect, it } from "vitest";
import { placeErrors } from "./readingErrors";

describe("placeErrors", () => {
  it("puts each sentence beside the field it names and keeps the rest apart", () => {
    expect(
      placeErrors(
        "Date and time cannot be in the future.\nSystolic must be higher than diastolic.\n" +
          "Pulse must be between 30 and 220 bpm.\n\nActive profile id 9 not found.",
      ),
    ).toEqual({
      fields: {
        takenAt: "Date and time cannot be in the future.",
        systolic: "Systolic must be higher than diastolic.",
        pulse: "Pulse must be between 30 and 220 bpm.",
      },
      general: ["Active profile id 9 not found."],
    });
  });
});
