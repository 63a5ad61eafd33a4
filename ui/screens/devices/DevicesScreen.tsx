import { useState } from "react";
import { BluetoothIcon } from "../../app/components/BluetoothIcon";
import { Button } from "../../app/components/Button";
import { ConfirmDialog } from "../../app/components/ConfirmDialog";
import { EmptyState } from "../../app/components/EmptyState";
import { Notice } from "../../app/components/Notice";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { Skeleton } from "../../app/components/Skeleton";
import {
  bindOmronDeviceToPerson,
  disableOmronDevice,
  enableOmronDevice,
  syncOmronDevice,
  syncOmronDeviceTime,
  unbindOmronDevice,
} from "../../app/core/commands";
import type { ActionResult, HomeCard, PairedDevice } from "../../app/core/records";
import { toast } from "../../app/toast";
import { useFailure } from "../../app/useFailure";
import { StatTile } from "../../app/components/StatTile";
import { AddDeviceDialog } from "./AddDeviceDialog";
import { DeviceRow } from "./DeviceRow";
import { pairAgain, pairedName, pairingModeText } from "./monitorRecords";
import { useBusyMarkers, type BusyKind } from "./useBusyMarkers";
import { usePairedDevices } from "./usePairedDevices";

interface DevicesScreenProps {
  cards: readonly HomeCard[];
  onDataChanged: () => Promise<void>;
}

const ignore = () => undefined;
const fromMonitor = { family: "monitor" } as const;

export function DevicesScreen({ cards, onDataChanged }: DevicesScreenProps) {
  const { devices, error, load } = usePairedDevices();
  const [dialogOpen, setDialogOpen] = useState(false);
  const { run, busyWith, anyBusy } = useBusyMarkers();
  const failure = useFailure();

  /**
   * The screen's list and the root's, after a change. A failed reload does not turn the change
   * into a failure: the screen's list says so on its own, the root's catches up on the next one.
   */
  const reloadBoth = async () => {
    await load();
    await onDataChanged().catch(ignore);
  };

  /** A call's answer when it succeeded; otherwise null, and the failure shows as an error toast. */
  const attempt = async <T extends ActionResult>(call: () => Promise<T>, origin = {}): Promise<T | null> => {
    try {
      const result = await call();
      if (result.success) return result;
      failure.toast(result.message, origin);
    } catch (reason) {
      failure.toast(reason, origin);
    }
    return null;
  };

  /** An action whose success is told by a toast, then the lists show what changed. */
  const announced = async <T extends ActionResult>(call: () => Promise<T>, origin = {}) => {
    const result = await attempt(call, origin);
    if (!result) return;
    toast.success(result.message);
    await reloadBoth();
  };

  const sync = (device: PairedDevice) =>
    run("syncing", device.ble_id, async () => {
      const result = await attempt(() => syncOmronDevice(device.ble_id), fromMonitor);
      if (result) {
        toast.success(result.message);
        await reloadBoth();
      } else {
        // The card shows the failed run.
        await onDataChanged().catch(ignore);
      }
    });
  const syncTime = (device: PairedDevice) =>
    run("clock", device.ble_id, async () => {
      const result = await attempt(() => syncOmronDeviceTime(device.ble_id), fromMonitor);
      if (!result) return;
      toast.success(result.message);
      await load();
    });
  const repair = (device: PairedDevice) =>
    run("pairing", device.ble_id, () => announced(() => pairAgain(device), fromMonitor));
  // A monitor pairs only in pairing mode: the user puts it there first, as in the setup wizard.
  const [repairAsked, setRepairAsked] = useState<PairedDevice | null>(null);
  const unbind = (device: PairedDevice) =>
    run("unbinding", device.ble_id, () => announced(() => unbindOmronDevice(device.ble_id)));
  // An assignment, enabling and disabling show in the row itself when they succeed.
  const changeQuietly = (kind: BusyKind, device: PairedDevice, call: () => Promise<ActionResult>) =>
    run(kind, device.ble_id, async () => {
      if (await attempt(call)) await reloadBoth();
    });
  const bind = (device: PairedDevice, personId: number) =>
    changeQuietly("assigning", device, () => bindOmronDeviceToPerson(device.ble_id, personId));
  const toggleDisable = (device: PairedDevice) =>
    changeQuietly("toggling", device, () =>
      (device.is_disabled ? enableOmronDevice : disableOmronDevice)(device.ble_id),
    );

  const openDialog = () => setDialogOpen(true);
  const header = (
    <PageHeader
      title="Devices"
      actions={
        devices !== null &&
        devices.length > 0 && (
          <Button size="sm" onClick={openDialog}>
            Add device
          </Button>
        )
      }
    />
  );
  const dialog = (
    <AddDeviceDialog
      open={dialogOpen}
      onClose={() => setDialogOpen(false)}
      busyWith={busyWith}
      anyPairing={anyBusy("pairing")}
      runPairing={(bleId, pairing) => run("pairing", bleId, pairing)}
      onPaired={load}
    />
  );

  if (devices === null) {
    return (
      <>
        {header}
        {error === null ? (
          <div className="space-y-3" aria-busy="true" aria-label="Loading devices">
            {[0, 1].map((key) => (
              <Panel key={key} className="space-y-3">
                <Skeleton height="1.25rem" width="10rem" />
                <Skeleton height="1rem" width="14rem" />
              </Panel>
            ))}
          </div>
        ) : (
          <EmptyState
            icon={BluetoothIcon}
            title="Could not load devices"
            description={failure.message(error)}
            action={<Button onClick={() => void load()}>Retry</Button>}
          />
        )}
      </>
    );
  }

  const assigned = devices.filter((device) => device.bound_person_id !== null && !device.is_disabled).length;
  const disabled = devices.filter((device) => device.is_disabled).length;

  return (
    <>
      {header}
      {error !== null && (
        <div className="mb-4 flex flex-wrap items-center gap-3">
          <div className="min-w-0 flex-1">
            <Notice variant="error">Could not refresh the devices: {failure.message(error)}</Notice>
          </div>
          <Button size="sm" variant="secondary" onClick={() => void load()}>
            Retry
          </Button>
        </div>
      )}
      {devices.length === 0 ? (
        <EmptyState
          icon={BluetoothIcon}
          title="No devices paired"
          description="Add your Omron blood pressure monitor to get started."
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
                busy={busyWith(device.ble_id)}
                onSync={() => void sync(device)}
                onBind={(personId) => void bind(device, personId)}
                onUnbind={() => void unbind(device)}
                onToggleDisable={() => void toggleDisable(device)}
                onRepair={() => setRepairAsked(device)}
                onSyncTime={() => void syncTime(device)}
              />
            ))}
          </div>
        </>
      )}
      {dialog}
      <ConfirmDialog
        open={repairAsked !== null}
        title={repairAsked ? `Re-pair ${pairedName(repairAsked)}` : ""}
        description={`${pairingModeText} Then choose Re-pair.`}
        confirmLabel="Re-pair"
        onConfirm={() => {
          if (repairAsked) void repair(repairAsked);
          setRepairAsked(null);
        }}
        onClose={() => setRepairAsked(null)}
      />
    </>
  );
}
