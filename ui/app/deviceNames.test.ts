// @vitest-environment node
import { describe, expect, it } from "vitest";
import { deviceDisplayName, deviceModelCode, pairingModel, standardDeviceName } from "./deviceNames";

type Texts = [identifier?: string | null, model?: string | null, name?: string | null];

describe("deviceDisplayName", () => {
  it.each<[string, Texts, string]>([
    ["an alias with hyphens as identifier", ["HEM-7150T-Z"], "Omron 5 Series"],
    ["a model code before a bracketed serial", [undefined, undefined, "BP7250 [A1B2]"], "Omron 5 Series"],
    ["a code inside a longer name, any case", [undefined, undefined, "my bp7360 monitor"], "Omron 7 Series"],
    ["the identifier is tried before the name", ["BP4350", undefined, "BP7250"], "Omron Gold Wrist"],
    ["an unknown bare model code", [undefined, undefined, "HEM-9999T"], "Omron"],
    ["an unknown name loses its bracket", [undefined, undefined, "Kitchen monitor [x]"], "Kitchen monitor"],
    ["a name that is only a bracket stays whole", [undefined, undefined, "[x]"], "[x]"],
    ["the name comes before the identifier", ["kitchen", undefined, "Hall"], "Hall"],
    ["the model is the last resort", ["  ", "Upstairs", ""], "Upstairs"],
    ["nothing at all", [], "Omron"],
    ["only blanks and nulls", [null, "  ", null], "Omron"],
  ])("%s", (_case, texts, expected) => {
    expect(deviceDisplayName(...texts)).toBe(expected);
  });
});

describe("standardDeviceName", () => {
  it.each<[string, Texts, string]>([
    ["a bare model code is the monitor's own name", [undefined, undefined, "UA-651"], "UA-651"],
    ["a catalogue code names no family of the maker", [undefined, undefined, "BP7250"], "BP7250"],
    ["a bracketed serial goes", ["BPM-2B [0042]"], "BPM-2B"],
    ["nothing at all", [null, "  ", null], "Blood pressure monitor"],
  ])("%s", (_case, texts, expected) => {
    expect(standardDeviceName(...texts)).toBe(expected);
  });
});

describe("deviceModelCode", () => {
  it.each<[Texts, string | undefined]>([
    [["HEM-7600T"], "BP7000"],
    [[undefined, "BP9300T"], "BP9310T"],
    [[undefined, undefined, "Kitchen"], undefined],
  ])("%j gives %s", (texts, expected) => {
    expect(deviceModelCode(...texts)).toBe(expected);
  });
});

describe("pairingModel", () => {
  it.each<[Texts, string]>([
    [[undefined, undefined, "BLESmart_00000480 BP7255"], "BP7255"],
    [["Kitchen", " HEM-0000 ", "Hall"], "HEM-0000"],
    [["Kitchen", undefined, " Hall "], "Hall"],
    [[" Kitchen "], "Kitchen"],
    [[], "Omron"],
  ])("%j gives %s", (texts, expected) => {
    expect(pairingModel(...texts)).toBe(expected);
  });
});
