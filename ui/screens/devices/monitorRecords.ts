import { pairOmronDevice } from "../../app/core/commands";
import type { PairedDevice, PairResult, ScannedDevice } from "../../app/core/records";
import { deviceDisplayName, deviceModelCode, pairingModel } from "../../app/deviceNames";

// The name rules see a scan record through its advertised name only, and a paired record
// through its identifier and model.

export const scannedName = (device: ScannedDevice) => deviceDisplayName(undefined, undefined, device.name);
export const scannedModelCode = (device: ScannedDevice) => deviceModelCode(undefined, undefined, device.name);
export const pairedName = (device: PairedDevice) => deviceDisplayName(device.device_identifier, device.model);
export const pairedModelCode = (device: PairedDevice) => deviceModelCode(device.device_identifier, device.model);

/** Pairs a monitor found by a scan: it is paired under its advertised name when it has one. */
export const pairScanned = (device: ScannedDevice) =>
  pairOmronDevice(
    device.ble_id,
    device.name ? device.name : device.device_identifier,
    pairingModel(undefined, undefined, device.name),
  );

/** Pairs an already paired monitor again, under the name it has. */
export const pairAgain = (device: PairedDevice) =>
  pairOmronDevice(device.ble_id, device.device_identifier, pairingModel(undefined, device.model));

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
