// @vitest-environment node
import { describe, expect, it } from "vitest";
import { failureNotice } from "./failureNotice";
import { platformTexts } from "./platform/platformTexts";

const readTimeout = "Reading timed out. Make sure the device is nearby and try again.";
const linuxAdvice = platformTexts("linux").advice;

describe("failureNotice", () => {
  it.each([
    [
      "a monitor's time-out without a code leads with the advice for the code the core records",
      "read block addr=0x02ac size=56: Timeout waiting for device data (10s)",
      { family: "monitor" as const },
      { message: readTimeout, detail: "read block addr=0x02ac size=56: Timeout waiting for device data (10s)" },
    ],
    [
      "the same text from a call that was not a monitor's gets no link advice",
      "read block addr=0x02ac size=56: Timeout waiting for device data (10s)",
      {},
      { message: "read block addr=0x02ac size=56: Timeout waiting for device data (10s)", detail: null },
    ],
    [
      "a file call's failure leads with the file's step",
      "Failed to write backup: '/b.sqlite' already exists",
      { family: "file" as const },
      {
        message: "Choose another folder or free some space.",
        detail: "Failed to write backup: '/b.sqlite' already exists",
      },
    ],
    [
      "a monitor that forgot its bond is paired again, not switched off and on",
      "Failed to subscribe to blood pressure measurements 2a35: Insufficient authentication",
      { family: "monitor" as const },
      {
        message: "The monitor no longer knows this computer. Pair it again.",
        detail: "Failed to subscribe to blood pressure measurements 2a35: Insufficient authentication",
      },
    ],
    [
      "a code in the text gives its advice, the text stays as the detail",
      "connect: CONNECT_TIMEOUT after 10000 ms",
      {},
      {
        message: "Connection timed out. Try moving closer to the device and syncing again.",
        detail: "connect: CONNECT_TIMEOUT after 10000 ms",
      },
    ],
    [
      "a bare code needs no detail",
      "DB_NOT_FOUND",
      {},
      { message: "Database not found. Moravelle will create one when you set up your first profile.", detail: null },
    ],
    [
      "a monitor text the core files as unknown keeps its own words",
      "Device rejected pairing key (response: [80, 0f]). Try again.",
      { family: "monitor" as const },
      { message: "Device rejected pairing key (response: [80, 0f]). Try again.", detail: null },
    ],
    [
      "Linux words its own advice for Bluetooth switched off",
      "Bluetooth adapter hci0 is powered off. Turn Bluetooth on",
      { family: "monitor" as const, advice: linuxAdvice },
      {
        message:
          'Bluetooth is turned off. Switch it on in System Settings > Bluetooth or run "bluetoothctl power on", then try again.',
        detail: "Bluetooth adapter hci0 is powered off. Turn Bluetooth on",
      },
    ],
  ])("%s", (_case, text, source, expected) => {
    expect(failureNotice(text, source)).toEqual(expected);
  });

  it("never names the macOS settings in a Linux message", () => {
    for (const code of ["BLE_POWERED_OFF", "BLE_PERMISSION_DENIED"]) {
      expect(failureNotice(code, { advice: linuxAdvice }).message).not.toMatch(/Privacy & Security|macOS/);
    }
  });
});
