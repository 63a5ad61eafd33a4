import { createContext } from "react";
import type { Platform } from "../core/records";
import type { PlatformAdvice } from "../errorMessage";

/** What the page says about the machine and its Bluetooth access, in the words of the user's own system. */
export interface PlatformTexts {
  /** The machine the data lives on, as in "stored on this Mac". */
  thisMachine: string;
  /** The setup wizard's Bluetooth step: its title, and three lines, the second in bold. */
  bluetoothStepTitle: string;
  bluetoothStep: readonly [string, string, string];
  /** Under a failed scan. */
  scanFailureHint: string;
  /** Under a failed pairing. */
  pairFailureHint: string;
  /** The overlay before every scan of the setup wizard. */
  scanOverlayTitle: string;
  scanOverlayText: string;
  /** Error messages worded for this platform, by code. */
  advice: PlatformAdvice;
}

const pairFailureHint = (machine: string) =>
  `Hold the monitor's Bluetooth/Transfer button for 3-5 seconds until "-P-" flashes, keep it close to ${machine}, then press Pair again.`;

const macos: PlatformTexts = {
  thisMachine: "this Mac",
  bluetoothStepTitle: "Bluetooth permission",
  bluetoothStep: [
    "When you continue, macOS may show a permission dialog.",
    'Click "Allow" to grant Bluetooth access.',
    "You can change this later in System Settings > Privacy & Security > Bluetooth.",
  ],
  scanFailureHint:
    "If Bluetooth access is blocked, open System Settings > Privacy & Security > Bluetooth and allow Moravelle.",
  pairFailureHint: pairFailureHint("this Mac"),
  scanOverlayTitle: "Allow Bluetooth access",
  scanOverlayText:
    "Moravelle needs Bluetooth permission to scan for your Omron device. macOS may show a permission prompt next.",
  advice: {},
};

// Linux asks no permission: BlueZ serves every program, so what matters is that the adapter is on.
const linux: PlatformTexts = {
  thisMachine: "this computer",
  bluetoothStepTitle: "Bluetooth on this computer",
  bluetoothStep: [
    "Moravelle uses this computer's Bluetooth adapter through BlueZ. Linux shows no permission dialog.",
    "Make sure Bluetooth is switched on.",
    'Switch it on in System Settings > Bluetooth, or run "bluetoothctl power on" in a terminal.',
  ],
  scanFailureHint:
    'If Bluetooth is switched off, switch it on in System Settings > Bluetooth or run "bluetoothctl power on", then scan again.',
  pairFailureHint: pairFailureHint("this computer"),
  scanOverlayTitle: "Use Bluetooth",
  scanOverlayText:
    "Moravelle will scan for your monitor with this computer's Bluetooth adapter. Bluetooth must be switched on; Linux shows no permission prompt.",
  advice: {
    BLE_POWERED_OFF:
      'Bluetooth is turned off. Switch it on in System Settings > Bluetooth or run "bluetoothctl power on", then try again.',
    BLE_PERMISSION_DENIED:
      'Moravelle cannot use Bluetooth. Check that the Bluetooth service runs ("systemctl status bluetooth") and that Bluetooth is not blocked ("rfkill unblock bluetooth"), then try again.',
  },
};

/** The texts for a platform; until the shell has answered, the product's first platform's. */
export function platformTexts(platform: Platform | null): PlatformTexts {
  return platform === "linux" ? linux : macos;
}

/** The platform the shell reported, or null until it has. */
export const PlatformContext = createContext<Platform | null>(null);
