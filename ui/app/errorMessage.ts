/** Codes the core puts into its error texts, with what the user reads instead; first match wins. */
export const errorMessageTable: ReadonlyArray<readonly [code: string, message: string]> = [
  ["BLE_POWERED_OFF", "Bluetooth is turned off. Please enable it in System Settings."],
  [
    "BLE_PERMISSION_DENIED",
    "Moravelle needs Bluetooth permission. Open System Settings > Privacy & Security > Bluetooth and allow Moravelle.",
  ],
  ["DEVICE_NOT_FOUND", "Can't find your Omron device. Make sure it's nearby and powered on."],
  ["CONNECT_TIMEOUT", "Connection timed out. Try moving closer to the device and syncing again."],
  ["PAIRING_REQUIRED", "This device needs to be paired first. Put it in pairing mode and try again."],
  ["BOND_FORGOTTEN", "The monitor no longer knows this computer. Pair it again."],
  ["GATT_ERROR", "Communication error with the device. Try turning it off and on, then sync again."],
  ["READ_TIMEOUT", "Reading timed out. Make sure the device is nearby and try again."],
  ["PARSE_ERROR", "Could not read data from the device. The readings may be in an unexpected format."],
  ["DB_WRITE_ERROR", "Could not save data. Please check that Moravelle has write access to its data folder."],
  ["DB_NOT_FOUND", "Database not found. Moravelle will create one when you set up your first profile."],
  ["UNKNOWN_ERROR", "Something went wrong. Please try again."],
];

/** Where a fault nobody can fix at home goes: to the people who can, with the evidence. */
const sendDiagnostics = 'If it keeps happening, choose "Save diagnostics…" in Settings and send the file to support.';

/** The step added to a code's message that names none of its own. */
const codeNextSteps: Readonly<Record<string, string>> = {
  PARSE_ERROR: 'Choose "Save diagnostics…" in Settings and send the file to support.',
  UNKNOWN_ERROR: sendDiagnostics,
};

/** What a failed call was doing: a text's words are read for advice only within its own family. */
export type CallFamily = "monitor" | "file" | "store";

// The pre-connect gate's wording when the monitor did not advertise in time.
const wakeMonitorPattern = /failed preconnect scan gate|ensure the device is awake/i;
const wakeMonitorMessage =
  "Can't find your monitor. Wake it by pressing the Bluetooth/Transfer button, then try again.";

/** A core text that already tells the user what to do gets nothing added. */
const namesItsStep =
  /retry|try again|re-pair|make sure|ensure|turn bluetooth on|unblock|bind one|bind it|enable it|pair the device first|varnolite /i;

type Steps = ReadonlyArray<readonly [family: RegExp, step: string]>;

const storeLocked: Steps = [
  [/database is locked/i, "Try again in a moment, when the other Moravelle window or varnolite has finished."],
];

/** Failures of the store itself, which any call can meet. */
const storeSteps: Steps = [
  ...storeLocked,
  [
    /failed to .*\b(db|database)\b|disk i\/o error|readonly database|database disk image is malformed/i,
    `Check that Moravelle's data folder can be written and has free space, then try again. ${sendDiagnostics}`,
  ],
];

/** The monitor link's failures that carry no code and name no step, by family (any letter case). */
const linkSteps: Steps = [
  [/no ble adapter found/i, "Plug in a Bluetooth adapter or switch Bluetooth on, then try again."],
  [/system bus policy/i, "Ask the computer's administrator to let your user use Bluetooth, then try again."],
  [
    /timeout waiting for|notification stream ended/i,
    `Keep the monitor close and awake, then try again. ${sendDiagnostics}`,
  ],
  [
    /packet crc error|packet truncated|packet too short|unexpected data length|start transmission|time write|time-sync payload/i,
    `The monitor answered in a way Moravelle does not expect. Try again. ${sendDiagnostics}`,
  ],
  [
    /omron ble service|on omron service|omron tx characteristic|unlock characteristic/i,
    `Check that this is an Omron monitor of the BLEsmart family. ${sendDiagnostics}`,
  ],
  [
    /failed to (connect to device|start (ble )?scan|restart ble scan|list ble adapters|list peripherals|get adapter events|get notification stream|subscribe|write)|service discovery failed|event stream closed|bonding with the device failed/i,
    `Switch Bluetooth off and on, then try again. ${sendDiagnostics}`,
  ],
];

/**
 * A file the user chose that could not be written or read: the folder, its free space or its
 * rights. It comes before the store's steps, whose words ("database", "disk") a copy of the store
 * written elsewhere shares.
 */
const fileSteps: Steps = [
  ...storeLocked,
  [
    /already exists|absolute path|no such file|not a directory|is a directory|permission denied|read-only file system|no space|disk is full|quota|failed to (write|create|save)|could not (write|create|save)/i,
    "Choose another folder or free some space.",
  ],
  ...storeSteps,
];

/** The steps each family's words are read for, first match wins. */
const familySteps: Readonly<Record<CallFamily, Steps>> = {
  monitor: [...linkSteps, ...storeSteps],
  file: fileSteps,
  store: storeSteps,
};

/** Messages that a platform words in its own way, by code; the table's stand for the others. */
export type PlatformAdvice = Readonly<Partial<Record<string, string>>>;

/** What a failed call was and how this platform words its advice. */
export interface FailureOrigin {
  /** The family of the call that failed; "store" when none is named. */
  family?: CallFamily;
  advice?: PlatformAdvice;
}

/** The message for a code the text names, or for a monitor that did not wake; null for neither. */
export function codeMessage(text: string, { family = "store", advice = {} }: FailureOrigin = {}): string | null {
  for (const [code, message] of errorMessageTable) {
    if (text.includes(code)) {
      const shown = advice[code] ?? message;
      return codeNextSteps[code] ? `${shown} ${codeNextSteps[code]}` : shown;
    }
  }
  return family === "monitor" && wakeMonitorPattern.test(text) ? wakeMonitorMessage : null;
}

/** The step for a failure of `family`; null when the text names its own step or no failure of the family. */
export function nextStep(text: string, family: CallFamily = "store"): string | null {
  if (namesItsStep.test(text)) return null;
  return familySteps[family].find(([words]) => words.test(text))?.[1] ?? null;
}

/** The message to show for an error text of the core; failures nobody can act on end in a next step. */
export function errorMessage(text: string, origin: FailureOrigin = {}): string {
  const step = nextStep(text, origin.family);
  return codeMessage(text, origin) ?? (step ? `${withFullStop(text)} ${step}` : text);
}

function withFullStop(text: string): string {
  return /[.!?]$/.test(text) ? text : `${text}.`;
}

/** The text of a rejected call: the bridge rejects with a string, anything else is reduced to one. */
export function failureText(failure: unknown): string {
  if (typeof failure === "string") return failure;
  if (failure instanceof Error) return failure.message;
  return String(failure);
}
