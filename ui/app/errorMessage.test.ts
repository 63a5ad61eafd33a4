// @vitest-environment node
import { describe, expect, it } from "vitest";
import { errorMessage, failureText } from "./errorMessage";

const wake = "Can't find your monitor. Wake it by pressing the Bluetooth/Transfer button, then try again.";

describe("errorMessage", () => {
  it.each([
    [
      "a code alone",
      "DB_NOT_FOUND",
      "Database not found. Moravelle will create one when you set up your first profile.",
    ],
    [
      "a code inside a sentence",
      "sync failed: READ_TIMEOUT after 3 tries",
      "Reading timed out. Make sure the device is nearby and try again.",
    ],
    [
      "two codes: the table's order wins, not the text's",
      "CONNECT_TIMEOUT then DEVICE_NOT_FOUND",
      "Can't find your monitor. Make sure it's nearby and powered on.",
    ],
    ["a code in lower case is not a code", "device_not_found", "device_not_found"],
    ["the gate phrase in mixed case", "Failed PreConnect Scan Gate for aa:bb", wake],
    ["the awake phrase", "please ENSURE THE DEVICE IS AWAKE", wake],
    [
      "a code beats the gate phrase",
      "failed preconnect scan gate: BLE_POWERED_OFF",
      "Bluetooth is turned off. Please enable it in System Settings.",
    ],
    ["an unknown text stays as it is", "Profile name cannot be empty.", "Profile name cannot be empty."],
    ["an empty text stays empty", "", ""],
  ])("%s", (_case, text, expected) => {
    expect(errorMessage(text)).toBe(expected);
  });
});

describe("failureText", () => {
  it.each([
    ["a string", "DB_NOT_FOUND", "DB_NOT_FOUND"],
    ["an Error", new Error("Profile id 3 not found."), "Profile id 3 not found."],
    ["anything else", 42, "42"],
  ])("takes the text of %s", (_case, failure, expected) => {
    expect(failureText(failure)).toBe(expected);
  });
});
