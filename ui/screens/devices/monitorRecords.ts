import { pairOmronDevice } from "../../app/core/commands";
import type { MonitorProtocol, PairedDevice, PairResult, ScannedDevice } from "../../app/core/records";
import { deviceDisplayName, deviceModelCode, pairingModel, standardDeviceName } from "../../app/deviceNames";

// The name rules see a scan record through its advertised name only, and a paired record
// through its identifier and model. A standard monitor keeps the name and model it gives itself.

const isStandard = (device: { protocol: MonitorProtocol }) => device.protocol === "standard";

export const scannedName = (device: ScannedDevice) =>
  isStandard(device)
    ? standardDeviceName(undefined, undefined, device.name)
    : deviceDisplayName(undefined, undefined, device.name);
export const scannedModelCode = (device: ScannedDevice) =>
  isStandard(device) ? undefined : deviceModelCode(undefined, undefined, device.name);
export const pairedName = (device: PairedDevice) =>
  isStandard(device)
    ? standardDeviceName(device.device_identifier, device.model)
    : deviceDisplayName(device.device_identifier, device.model);
export const pairedModelCode = (device: PairedDevice) =>
  isStandard(device) ? device.model?.trim() || undefined : deviceModelCode(device.device_identifier, device.model);

/** The step before a pairing: a monitor pairs only while it is in pairing mode. */
export const pairingModeText =
  "Put your Omron in pairing mode: hold the Bluetooth/Transfer button for 3-5 seconds until the display flashes.";

/** How the screens name what a monitor speaks. */
export const protocolLabel = (protocol: MonitorProtocol) => (protocol === "standard" ? "Standard Bluetooth" : "Omron");

/** Pairs a monitor found by a scan: it is paired under its advertised name when it has one. */
export const pairScanned = (device: ScannedDevice) =>
  pairOmronDevice(
    device.ble_id,
    device.name ? device.name : device.device_identifier,
    isStandard(device) ? undefined : pairingModel(undefined, undefined, device.name),
  );

/** Pairs an already paired monitor again, under the name it has. */
export const pairAgain = (device: PairedDevice) =>
  pairOmronDevice(
    device.ble_id,
    device.device_identifier,
    isStandard(device) ? device.model || undefined : pairingModel(undefined, device.model),
  );

/** The scan results with the monitor just paired marked as such. */
export function markPaired(results: readonly ScannedDevice[], paired: PairResult): ScannedDevice[] {
  return results.map((device) =>
    device.ble_id === paired.ble_id
      ? { ...device, is_paired: true, device_identifier: paired.device_identifier }
      : device,
  );
}

/** Paired monitors that can be used: every one not disabled. */
export const usableMonitors = (devices: readonly PairedDevice[]) => devices.filter((device) => !device.is_disabled);
