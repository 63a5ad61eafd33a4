import { describe, expect, it } from "vitest";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { neverSynced } from "../../app/core/testRecords";
import { card } from "../../app/testing";
import { wizardStartStep } from "./wizardStartStep";

const monitor = (bleId: string, boundTo: number | null, disabled = false): PairedDevice => ({
  ble_id: bleId,
  device_identifier: "BP7250",
  model: "BP7255",
  bound_person_id: boundTo,
  bound_person_name: boundTo === null ? null : `P${boundTo}`,
  is_disabled: disabled,
  last_seen_at: null,
  protocol: "omron",
  ...neverSynced,
});

const ann = card(1, "Ann");
const bob = card(2, "Bob");

describe("wizardStartStep", () => {
  it.each<[number, string, HomeCard[], PairedDevice[]]>([
    [1, "nobody and nothing", [], []],
    [1, "monitors but nobody", [], [monitor("m1", null)]],
    [3, "one person, no monitor", [ann], []],
    [3, "one person, only a disabled monitor bound to them", [ann], [monitor("m1", 1, true)]],
    [4, "one person, an unbound monitor", [ann], [monitor("m1", null)]],
    [4, "two people, one monitor bound to the first", [ann, bob], [monitor("m1", 1)]],
    [
      4,
      "a bound monitor, and a disabled one bound to the other",
      [ann, bob],
      [monitor("m1", 1), monitor("m2", 2, true)],
    ],
    [5, "one person whose only monitor is bound", [ann], [monitor("m1", 1)]],
    [5, "two people, each with a monitor", [ann, bob], [monitor("m1", 1), monitor("m2", 2)]],
  ])("starts at step %i with %s", (expected, _case, people, devices) => {
    expect(wizardStartStep(people, devices)).toBe(expected);
  });
});
