// @vitest-environment node
import { describe, expect, it } from "vitest";
import { errorMessage, errorMessageTable, failureText } from "./errorMessage";

const wake = "Can't find your monitor. Wake it by pressing the Bluetooth/Transfer button, then try again.";
const diagnostics = 'If it keeps happening, choose "Save diagnostics…" in Settings and send the file to support.';
const bluetoothStep = `Switch Bluetooth off and on, then try again. ${diagnostics}`;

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
      "Can't find your Omron device. Make sure it's nearby and powered on.",
    ],
    ["a code in lower case is not a code", "device_not_found", "device_not_found"],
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

  it.each([
    ["the gate phrase in mixed case", "Failed PreConnect Scan Gate for aa:bb"],
    ["the awake phrase", "please ENSURE THE DEVICE IS AWAKE"],
  ])("asks a monitor to wake only when a monitor call failed: %s", (_case, text) => {
    expect(errorMessage(text, { family: "monitor" })).toBe(wake);
    expect(errorMessage(text, { family: "file" })).not.toBe(wake);
  });
});

describe("errorMessage names a next step", () => {
  it("adds one to the codes' messages that name none, keeping each message as it is", () => {
    const message = (code: string) => errorMessageTable.find(([c]) => c === code)?.[1];
    expect(errorMessage("UNKNOWN_ERROR")).toBe(`${message("UNKNOWN_ERROR")} ${diagnostics}`);
    expect(errorMessage("x PARSE_ERROR")).toBe(
      `${message("PARSE_ERROR")} Choose "Save diagnostics…" in Settings and send the file to support.`,
    );
    expect(errorMessage("DEVICE_NOT_FOUND")).toBe(message("DEVICE_NOT_FOUND"));
  });

  it.each([
    [
      "a read that timed out inside a retry label",
      "read block addr=0x02ac size=56: Timeout waiting for device data (10s)",
      `read block addr=0x02ac size=56: Timeout waiting for device data (10s). Keep the monitor close and awake, then try again. ${diagnostics}`,
    ],
    [
      "a frame that failed its check",
      "read settings: Packet CRC error (XOR=0x01)",
      `read settings: Packet CRC error (XOR=0x01). The monitor answered in a way Moravelle does not expect. Try again. ${diagnostics}`,
    ],
    [
      "a clock the monitor refused",
      "Time write rejected: [81, 0f]",
      `Time write rejected: [81, 0f]. The monitor answered in a way Moravelle does not expect. Try again. ${diagnostics}`,
    ],
    [
      "a device without the vendor service",
      "Device does not expose the Omron BLE service. Wrong device?",
      `Device does not expose the Omron BLE service. Wrong device? Check that this is an Omron monitor of the BLEsmart family. ${diagnostics}`,
    ],
    [
      "a Bluetooth stack failure",
      "Failed to list BLE adapters: org.freedesktop.DBus.Error.NoReply",
      `Failed to list BLE adapters: org.freedesktop.DBus.Error.NoReply. ${bluetoothStep}`,
    ],
    [
      "no adapter at all",
      "No BLE adapter found. Is Bluetooth enabled?",
      "No BLE adapter found. Is Bluetooth enabled? Plug in a Bluetooth adapter or switch Bluetooth on, then try again.",
    ],
    [
      "a store another program holds",
      "Failed to begin sync transaction: database is locked",
      "Failed to begin sync transaction: database is locked. Try again in a moment, when the other Moravelle window or varnolite has finished.",
    ],
    [
      "a store that cannot be opened",
      "Failed to open DB: unable to open database file",
      `Failed to open DB: unable to open database file. Check that Moravelle's data folder can be written and has free space, then try again. ${diagnostics}`,
    ],
  ])("adds one to %s", (_case, text, expected) => {
    expect(errorMessage(text, { family: "monitor" })).toBe(expected);
  });

  const fileStep = "Choose another folder or free some space.";
  it.each([
    ["a missing folder", "Failed to write backup: cannot copy the database: unable to open database file"],
    ["an existing file", "Failed to write backup: '/home/ann/b.sqlite' already exists"],
    ["a relative path", "Failed to write backup: 'b.sqlite' is not an absolute path"],
    ["a full disk", "Failed to write backup: cannot copy the database: database or disk is full"],
    ["a folder it may not create", "Failed to create the backups folder: Permission denied"],
  ])("gives a file call's failure file advice, never the link's: %s", (_case, text) => {
    expect(errorMessage(text, { family: "file" })).toBe(`${text}. ${fileStep}`);
    // The same words from a monitor call are not the file's either.
    expect(errorMessage(text, { family: "monitor" })).not.toContain(fileStep);
  });

  it("keeps a file call's locked store for the store's own advice", () => {
    expect(errorMessage("Failed to write backup: database is locked", { family: "file" })).toBe(
      "Failed to write backup: database is locked. Try again in a moment, when the other Moravelle window or varnolite has finished.",
    );
  });

  it.each([
    ["a Bluetooth write", "Failed to write: org.bluez.Error.Failed"],
    ["a read time-out", "Timeout waiting for device data (10s)"],
  ])("reads no link words in a call that was not a monitor's: %s", (_case, text) => {
    expect(errorMessage(text)).toBe(text);
  });

  it.each([
    ["the pairing hint", "Failed to connect to device: refused. For BP786N / BLEsmart: press and hold ... then retry"],
    ["a re-pair request", "Authentication rejected (response: [81, 0f]). Re-pair the device."],
    ["a lookup that says what to check", "Device 'AA' not found. Make sure it is in range and advertising."],
    ["a validation message", "Profile name cannot be empty."],
  ])("adds nothing to a text that names its own step or is not the link's: %s", (_case, text) => {
    expect(errorMessage(text, { family: "monitor" })).toBe(text);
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
