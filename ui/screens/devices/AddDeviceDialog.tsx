import { useState } from "react";
import { Dialog, DialogPanel, DialogTitle } from "@headlessui/react";
import { XMarkIcon } from "@heroicons/react/20/solid";
import { Button } from "../../app/components/Button";
import { FailureBox } from "../../app/components/FailureBox";
import { Panel } from "../../app/components/Panel";
import { Spinner } from "../../app/components/Spinner";
import type { PairResult, ScannedDevice } from "../../app/core/records";
import { failureText } from "../../app/errorMessage";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";
import { useFailure } from "../../app/useFailure";
import { pairScanned, protocolLabel, scannedName } from "./monitorRecords";
import { ScanOutcome } from "./ScanOutcome";
import type { BusyKind } from "./useBusyMarkers";
import { useMonitorScan } from "./useMonitorScan";

interface AddDeviceDialogProps {
  open: boolean;
  onClose: () => void;
  busyWith: (bleId: string) => BusyKind | null;
  anyPairing: boolean;
  /** Runs a pairing under the monitor's busy marker, so that its row waits for it. */
  runPairing: (bleId: string, pairing: () => Promise<void>) => Promise<void>;
  /** After a monitor was paired: the screen reloads its list. */
  onPaired: (result: PairResult) => Promise<void>;
}

type PanelProps = Omit<AddDeviceDialogProps, "open">;

/**
 * The dialog's content. It is shown only while the dialog is open, so every opening starts
 * clean: no results, no failure, and no late answer of a scan or pairing started before.
 */
function AddDevicePanel({ onClose, busyWith, anyPairing, runPairing, onPaired }: PanelProps) {
  const { pairFailureHint } = usePlatformTexts();
  const { notice } = useFailure();
  const { scanning, results, failure, nothingFound, scan, paired } = useMonitorScan();
  const [pairFailure, setPairFailure] = useState<string | null>(null);

  const startScan = () => {
    setPairFailure(null);
    void scan();
  };

  const pair = (device: ScannedDevice) =>
    runPairing(device.ble_id, async () => {
      setPairFailure(null);
      let result: PairResult;
      try {
        result = await pairScanned(device);
      } catch (reason) {
        setPairFailure(failureText(reason));
        return;
      }
      if (!result.success) {
        setPairFailure(result.message);
        return;
      }
      paired(result);
      await onPaired(result);
    });

  const scanEnded = failure !== null || nothingFound;

  return (
    <DialogPanel as={Panel} className="w-full max-w-md shadow-dialog">
      <div className="flex items-start justify-between gap-4">
        <DialogTitle className="text-lg font-semibold">Add new device</DialogTitle>
        <button
          type="button"
          onClick={onClose}
          aria-label="Close"
          className="flex size-8 items-center justify-center rounded-md text-text-secondary hover:bg-primary-50 hover:text-primary-700"
        >
          <XMarkIcon className="size-5" aria-hidden="true" />
        </button>
      </div>
      <p className="mt-2 text-sm text-text-secondary">
        Put your Omron in pairing mode (hold the Bluetooth button 3-5 seconds until the display flashes), then tap Scan.
      </p>
      <Button size="sm" className="mt-3" onClick={startScan} loading={scanning} disabled={anyPairing}>
        {scanning ? "Scanning..." : "Scan for devices"}
      </Button>
      {pairFailure !== null && (
        <FailureBox notice={notice(pairFailure, { family: "monitor" })} hint={pairFailureHint} />
      )}
      {results.length === 0 && <ScanOutcome failure={failure} nothingFound={nothingFound} />}
      {(results.length > 0 || !scanEnded) && (
        <div className="mt-4 max-h-[300px] overflow-y-auto" tabIndex={0} aria-label="Devices found">
          {results.length === 0 ? (
            scanning ? (
              <div className="flex items-center justify-center gap-2 py-6 text-sm text-text-secondary">
                <Spinner size="sm" />
                Looking for devices...
              </div>
            ) : (
              <p className="py-6 text-center text-sm text-text-secondary">No devices found yet</p>
            )
          ) : (
            <ul className="divide-y divide-border-light">
              {results.map((device) => (
                <li key={device.ble_id} className="flex flex-wrap items-center gap-3 py-2.5">
                  <div className="min-w-0 flex-1">
                    <div className="text-sm font-semibold break-words">{scannedName(device)}</div>
                    <div className="text-xs break-all text-text-secondary">
                      {device.ble_id} · {protocolLabel(device.protocol)}
                    </div>
                    {device.rssi != null && <div className="text-xs text-text-secondary">{device.rssi} dBm</div>}
                  </div>
                  <Button
                    size="sm"
                    variant={device.is_paired ? "secondary" : "primary"}
                    loading={busyWith(device.ble_id) === "pairing"}
                    disabled={anyPairing || busyWith(device.ble_id) !== null}
                    onClick={() => void pair(device)}
                  >
                    {device.is_paired ? "Re-pair" : "Pair"}
                  </Button>
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </DialogPanel>
  );
}

export function AddDeviceDialog({ open, ...panel }: AddDeviceDialogProps) {
  return (
    <Dialog open={open} onClose={panel.onClose} className="relative z-50">
      <div className="fixed inset-0 bg-black/30 backdrop-blur-sm" aria-hidden="true" />
      {/* Scrolls as a whole when the window is too short for the panel. */}
      <div className="fixed inset-0 overflow-y-auto">
        <div className="flex min-h-full items-center justify-center p-4">
          <AddDevicePanel {...panel} />
        </div>
      </div>
    </Dialog>
  );
}
