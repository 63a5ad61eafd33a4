import { createContext } from "react";
import type { Platform } from "../core/records";

/** What the page says about the machine and its Bluetooth access, in the words of the user's own system. */
export interface PlatformTexts {
  /** The machine the data lives on, as in "stored on this Mac". */
  thisMachine: string;
  /** The setup wizard's Bluetooth step: three lines, the second in bold. */
  bluetoothStep: readonly [string, string, string];
  /** Under a failed scan in the setup wizard. */
  scanFailureHint: string;
  /** The overlay before every scan of the setup wizard. */
  scanOverlayTitle: string;
  scanOverlayText: string;
}

const macos: PlatformTexts = {
  thisMachine: "this Mac",
  bluetoothStep: [
    "When you continue, macOS may show a permission dialog.",
    'Click "Allow" to grant Bluetooth access.',
    "You can change this later in System Settings > Privacy & Security > Bluetooth.",
  ],
  scanFailureHint:
    "If Bluetooth access is blocked, open System Settings > Privacy & Security > Bluetooth and allow Moravelle.",
  scanOverlayTitle: "Allow Bluetooth access",
  scanOverlayText:
    "Moravelle needs Bluetooth permission to scan for your monitor. macOS may show a permission prompt next.",
};

// Linux asks no permission: BlueZ serves every program, so what matters is that the adapter is on.
const linux: PlatformTexts = {
  thisMachine: "this computer",
  bluetoothStep: [
    "Moravelle uses this computer's Bluetooth adapter through BlueZ. Linux shows no permission dialog.",
    "Make sure Bluetooth is switched on.",
    'Switch it on in System Settings > Bluetooth, or run "bluetoothctl power on" in a terminal.',
  ],
  scanFailureHint:
    'If Bluetooth is switched off, switch it on in System Settings > Bluetooth or run "bluetoothctl power on", then scan again.',
  scanOverlayTitle: "Use Bluetooth",
  scanOverlayText:
    "Moravelle will scan for your monitor with this computer's Bluetooth adapter. Bluetooth must be switched on; Linux shows no permission prompt.",
};

/** The texts for a platform; until the shell has answered, the product's first platform's. */
export function platformTexts(platform: Platform | null): PlatformTexts {
  return platform === "linux" ? linux : macos;
}

/** The platform the shell reported, or null until it has. */
export const PlatformContext = createContext<Platform | null>(null);
