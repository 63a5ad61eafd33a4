// What the page says when a scan for monitors fails, wherever the scan was started.
import assert from "node:assert/strict";
import { linkWait } from "./browser.mjs";

/** An unreadable scenario makes every Bluetooth call fail, as a broken adapter would. */
export const brokenAdapter = { monitors: [{ ble_id: "x", rssi: 999 }] };

/** Waits for the failed scan's alert in `scope`: the advice, the core's own words, then the Bluetooth hint. */
export async function expectScanFailure(scope) {
  const alert = scope.getByRole("alert");
  await alert.waitFor(linkWait);
  assert.match(
    await alert.innerText(),
    /^Switch Bluetooth off and on, then try again\..*\n+Failed to list BLE adapters: .*monitors\[0\]\.rssi: must be an integer/,
  );
  await scope
    .getByText(
      'If Bluetooth is switched off, switch it on in System Settings > Bluetooth or run "bluetoothctl power on", then scan again.',
    )
    .waitFor();
}
