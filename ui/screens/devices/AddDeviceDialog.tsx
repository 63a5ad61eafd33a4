import { Dialog, DialogPanel, DialogTitle } from "@headlessui/react";
import { XMarkIcon } from "@heroicons/react/20/solid";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import { Spinner } from "../../app/components/Spinner";
import type { ScannedDevice } from "../../app/core/records";
import { protocolLabel, scannedName } from "./monitorRecords";

interface AddDeviceDialogProps {
  open: boolean;
  scanning: boolean;
  results: readonly ScannedDevice[];
  isPairing: (bleId: string) => boolean;
  anyPairing: boolean;
  error: string | null;
  onScan: () => void;
  onPair: (device: ScannedDevice) => void;
  onClose: () => void;
}

export function AddDeviceDialog({
  open,
  scanning,
  results,
  isPairing,
  anyPairing,
  error,
  onScan,
  onPair,
  onClose,
}: AddDeviceDialogProps) {
  return (
    <Dialog open={open} onClose={onClose} className="relative z-50">
      <div className="fixed inset-0 bg-black/30 backdrop-blur-sm" aria-hidden="true" />
      <div className="fixed inset-0 flex items-center justify-center p-4">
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
            Put your monitor in pairing mode (hold the Bluetooth button 3-5 seconds until the display flashes), then tap
            Scan.
          </p>
          <Button size="sm" className="mt-3" onClick={onScan} loading={scanning}>
            {scanning ? "Scanning..." : "Scan for devices"}
          </Button>
          {error && (
            <div
              role="alert"
              className="mt-3 rounded-md border border-red-200 bg-red-50 px-3 py-2 text-sm text-red-700"
            >
              {error}
            </div>
          )}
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
                  <li key={device.ble_id} className="flex items-center gap-3 py-2.5">
                    <div className="min-w-0 flex-1">
                      <div className="truncate text-sm font-semibold">{scannedName(device)}</div>
                      <div className="truncate text-xs text-text-secondary">
                        {device.ble_id} · {protocolLabel(device.protocol)}
                      </div>
                      {device.rssi != null && <div className="text-xs text-text-secondary">{device.rssi} dBm</div>}
                    </div>
                    <Button
                      size="sm"
                      variant={device.is_paired ? "secondary" : "primary"}
                      loading={isPairing(device.ble_id)}
                      disabled={anyPairing}
                      onClick={() => onPair(device)}
                    >
                      {device.is_paired ? "Re-pair" : "Pair"}
                    </Button>
                  </li>
                ))}
              </ul>
            )}
          </div>
        </DialogPanel>
      </div>
    </Dialog>
  );
}
