/** Codes the core puts into its error texts, with what the user reads instead; first match wins. */
export const errorMessageTable: ReadonlyArray<readonly [code: string, message: string]> = [
  ["BLE_POWERED_OFF", "Bluetooth is turned off. Please enable it in System Settings."],
  [
    "BLE_PERMISSION_DENIED",
    "Moravelle needs Bluetooth permission. Open System Settings > Privacy & Security > Bluetooth and allow Moravelle.",
  ],
  ["DEVICE_NOT_FOUND", "Can't find your monitor. Make sure it's nearby and powered on."],
  ["CONNECT_TIMEOUT", "Connection timed out. Try moving closer to the device and syncing again."],
  ["PAIRING_REQUIRED", "This device needs to be paired first. Put it in pairing mode and try again."],
  ["GATT_ERROR", "Communication error with the device. Try turning it off and on, then sync again."],
  ["READ_TIMEOUT", "Reading timed out. Make sure the device is nearby and try again."],
  ["PARSE_ERROR", "Could not read data from the device. The readings may be in an unexpected format."],
  ["DB_WRITE_ERROR", "Could not save data. Please check that Moravelle has write access to its data folder."],
  ["DB_NOT_FOUND", "Database not found. Moravelle will create one when you set up your first profile."],
  ["UNKNOWN_ERROR", "Something went wrong. Please try again."],
];

// The pre-connect gate's wording when the monitor did not advertise in time.
const wakeMonitorPattern = /failed preconnect scan gate|ensure the device is awake/i;
const wakeMonitorMessage =
  "Can't find your monitor. Wake it by pressing the Bluetooth/Transfer button, then try again.";

/** Messages that a platform words in its own way, by code; the table's stand for the others. */
export type PlatformAdvice = Readonly<Partial<Record<string, string>>>;

/** The message to show for an error text of the core. */
export function errorMessage(text: string, platformAdvice: PlatformAdvice = {}): string {
  for (const [code, message] of errorMessageTable) {
    if (text.includes(code)) return platformAdvice[code] ?? message;
  }
  if (wakeMonitorPattern.test(text)) return wakeMonitorMessage;
  return text;
}

/** The text of a rejected call: the bridge rejects with a string, anything else is reduced to one. */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
