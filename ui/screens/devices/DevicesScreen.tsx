import { useCallback, useEffect, useState } from "react";
import { BluetoothIcon } from "../../app/components/BluetoothIcon";
import { Button } from "../../app/components/Button";
import { EmptyState } from "../../app/components/EmptyState";
import { PageHeader } from "../../app/components/PageHeader";
import {
  bindOmronDeviceToPerson,
  disableOmronDevice,
  enableOmronDevice,
  listOmronPairedDevices,
  scanOmronDevices,
  syncOmronDevice,
  syncOmronDeviceTime,
  unbindOmronDevice,
} from "../../app/core/commands";
import type { HomeCard, PairedDevice, ScannedDevice } from "../../app/core/records";
import { errorMessage, failureText } from "../../app/errorMessage";
import { toast } from "../../app/toast";
import { StatTile } from "../StatTile";
import { AddDeviceDialog } from "./AddDeviceDialog";
import { DeviceRow } from "./DeviceRow";
import { markPaired, pairAgain, pairScanned } from "./monitorRecords";
import { useBusyMarkers } from "./useBusyMarkers";

interface DevicesScreenProps {
  cards: readonly HomeCard[];
  onDataChanged: () => Promise<void>;
}

const ignore = () => undefined;

export function DevicesScreen({ cards, onDataChanged }: DevicesScreenProps) {
  const [devices, setDevices] = useState<PairedDevice[]>([]);
  const [dialogOpen, setDialogOpen] = useState(false);
  const [scanning, setScanning] = useState(false);
  const [results, setResults] = useState<ScannedDevice[]>([]);
  const [error, setError] = useState<string | null>(null);
  const { run, isBusy, anyBusy } = useBusyMarkers();

  // A failed load keeps the list as it was.
  const loadDevices = useCallback(() => listOmronPairedDevices().then(setDevices).catch(ignore), []);
  useEffect(() => {
    void loadDevices();
  }, [loadDevices]);

  /**
   * The screen's list and the root's, after a change. A failed reload says nothing: the change
   * itself succeeded, and a toast must not claim otherwise.
   */
  const reloadBoth = async () => {
    await loadDevices();
    await onDataChanged().catch(ignore);
  };

  const sync = (device: PairedDevice) =>
    run("syncing", device.ble_id, async () => {
      try {
        await syncOmronDevice(device.ble_id);
      } catch (failure) {
        toast.error(errorMessage(failureText(failure)));
        await onDataChanged().catch(ignore);
        return;
      }
      await reloadBoth();
    });

  const syncTime = (device: PairedDevice) =>
    run("clock", device.ble_id, async () => {
      try {
        const result = await syncOmronDeviceTime(device.ble_id);
        toast.success(result.message);
        await loadDevices();
      } catch (failure) {
        toast.error(errorMessage(failureText(failure)));
      }
    });

  const bind = (device: PairedDevice, personId: number) =>
    run("assigning", device.ble_id, async () => {
      try {
        await bindOmronDeviceToPerson(device.ble_id, personId);
        await reloadBoth();
      } catch {
        // An assignment the core refuses leaves the row as it was.
      }
    });

  const unbind = async (device: PairedDevice) => {
    let message: string;
    try {
      message = (await unbindOmronDevice(device.ble_id)).message;
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
      return;
    }
    await reloadBoth();
    toast.success(message);
  };

  const toggleDisable = async (device: PairedDevice) => {
    try {
      await (device.is_disabled ? enableOmronDevice : disableOmronDevice)(device.ble_id);
      await reloadBoth();
    } catch {
      // Silent, like an assignment.
    }
  };

  const repair = (device: PairedDevice) =>
    run("pairing", device.ble_id, async () => {
      setError(null);
      try {
        const result = await pairAgain(device);
        if (!result.success) return;
      } catch (failure) {
        setError(errorMessage(failureText(failure)));
        return;
      }
      await reloadBoth();
    });

  const scan = async () => {
    setResults([]);
    setScanning(true);
    try {
      setResults(await scanOmronDevices());
    } catch {
      // The list stays empty: "No devices found yet".
    } finally {
      setScanning(false);
    }
  };

  const pair = (device: ScannedDevice) =>
    run("pairing", device.ble_id, async () => {
      setError(null);
      try {
        const result = await pairScanned(device);
        if (!result.success) return;
        await loadDevices();
        setResults((current) => markPaired(current, result));
      } catch (failure) {
        setError(errorMessage(failureText(failure)));
      }
    });

  const closeDialog = () => {
    setDialogOpen(false);
    setResults([]);
    setError(null);
  };
  const openDialog = () => setDialogOpen(true);

  const assigned = devices.filter((device) => device.bound_person_id !== null && !device.is_disabled).length;
  const disabled = devices.filter((device) => device.is_disabled).length;

  return (
    <>
      <PageHeader
        title="Devices"
        actions={
          devices.length > 0 && (
            <Button size="sm" onClick={openDialog}>
              Add device
            </Button>
          )
        }
      />
      {devices.length === 0 ? (
        <EmptyState
          icon={BluetoothIcon}
          title="No devices paired"
          description="Add your blood pressure monitor to get started."
          action={<Button onClick={openDialog}>Scan for devices</Button>}
        />
      ) : (
        <>
          <div className="mb-6 grid grid-cols-3 gap-4">
            <StatTile value={devices.length} label="Paired" />
            <StatTile value={assigned} label="Assigned" />
            <StatTile value={disabled} label="Disabled" />
          </div>
          <h2 className="mb-3 text-xs font-semibold tracking-wide text-text-secondary uppercase">Your devices</h2>
          <div className="space-y-3">
            {devices.map((device) => (
              <DeviceRow
                key={device.ble_id}
                device={device}
                people={cards}
                busy={{
                  syncing: isBusy("syncing", device.ble_id),
                  pairing: isBusy("pairing", device.ble_id),
                  clock: isBusy("clock", device.ble_id),
                  assigning: isBusy("assigning", device.ble_id),
                }}
                onSync={() => void sync(device)}
                onBind={(personId) => void bind(device, personId)}
                onUnbind={() => void unbind(device)}
                onToggleDisable={() => void toggleDisable(device)}
                onRepair={() => void repair(device)}
                onSyncTime={() => void syncTime(device)}
              />
            ))}
          </div>
        </>
      )}
      <AddDeviceDialog
        open={dialogOpen}
        scanning={scanning}
        results={results}
        isPairing={(bleId) => isBusy("pairing", bleId)}
        anyPairing={anyBusy("pairing")}
        error={error}
        onScan={() => void scan()}
        onPair={(device) => void pair(device)}
        onClose={closeDialog}
      />
    </>
  );
}
