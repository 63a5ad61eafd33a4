// @vitest-environment node
import { describe, expect, it } from "vitest";
import { monitorFailureCode } from "./monitorFailureCode";

describe("monitorFailureCode", () => {
  it.each([
    ["Bluetooth adapter hci0 is powered off. Turn Bluetooth on", "BLE_POWERED_OFF"],
    ["bluetooth is offline", "BLE_POWERED_OFF"],
    ["Peripheral sim-bp-1 not found", "DEVICE_NOT_FOUND"],
    ["monitor is not in range", "DEVICE_NOT_FOUND"],
    ["connect to sim-bp-1: timeout", "CONNECT_TIMEOUT"],
    ["Timeout waiting for device data (10s)", "READ_TIMEOUT"],
    ["Device rejected pairing key", null],
    ["Failed to subscribe to blood pressure measurements 2a35: Insufficient authentication", "BOND_FORGOTTEN"],
    ["Operation failed with ATT error: Insufficient Encryption", "BOND_FORGOTTEN"],
    ["", null],
  ])("%s gives %s", (text, code) => {
    expect(monitorFailureCode(text)).toBe(code);
  });
});
