// @vitest-environment node
import { describe, expect, it } from "vitest";
import { updateNotice } from "./updateNotice";

describe("updateNotice", () => {
  const offer = { available: true, version: "0.2.0", body: null };
  it.each([
    ["a new version never seen", offer, null, "Moravelle v0.2.0 is available — go to Settings to update."],
    ["a version seen before", offer, "0.2.0", undefined],
    ["a different version seen before", offer, "0.1.9", "Moravelle v0.2.0 is available — go to Settings to update."],
    ["no update", { available: false, version: null, body: null }, null, undefined],
    ["an offer without a version", { available: true, version: "", body: null }, null, undefined],
  ])("%s", (_case, result, dismissed, expected) => {
    expect(updateNotice(result, dismissed)).toBe(expected);
  });
});
