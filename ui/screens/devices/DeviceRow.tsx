import { useId, useState } from "react";
import { Button } from "../../app/components/Button";
import { RowMenu, type RowMenuItem } from "../../app/components/RowMenu";
import { StatusBadge } from "../../app/components/StatusBadge";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { formatRelative } from "../../app/format";
import { useFailure } from "../../app/useFailure";
import { useSyncProgress } from "../../app/useSyncProgress";
import { PersonListbox } from "../../app/components/PersonListbox";
import { pairedModelCode, pairedName, protocolLabel } from "./monitorRecords";
import type { BusyKind } from "./useBusyMarkers";

interface DeviceRowProps {
  device: PairedDevice;
  people: readonly HomeCard[];
  /** The action running on this monitor; while one runs, the row starts no other. */
  busy: BusyKind | null;
  onSync: () => void;
  onBind: (personId: number) => void;
  onUnbind: () => void;
  onToggleDisable: () => void;
  onRepair: () => void;
  onSyncTime: () => void;
}

/**
 * The monitor's last sync as the row tells it: its failure while that is the latest news, else its
 * last success; nothing for a monitor no sync has tried yet.
 */
function lastSync(
  device: PairedDevice,
  advice: (text: string, origin: { family: "monitor" }) => string,
): { text: string; failed: boolean } | null {
  const { last_sync_success_at: synced, last_sync_attempt_at: tried, last_error_code: code } = device;
  if (code && tried && (!synced || tried > synced)) {
    // A known code has advice of its own; an unknown one says no more than the core's text.
    const failure = code === "UNKNOWN_ERROR" ? (device.last_error_message ?? code) : code;
    return {
      text: `Last sync failed ${formatRelative(tried)}: ${advice(failure, { family: "monitor" })}`,
      failed: true,
    };
  }
  return synced ? { text: `Last synced ${formatRelative(synced)}`, failed: false } : null;
}

const looks = {
  disabled: "border-border-light bg-surface-raised opacity-85",
  bound: "border-primary-200 bg-white",
  unbound: "border-warning bg-amber-50",
} as const;

export function DeviceRow({
  device,
  people,
  busy,
  onSync,
  onBind,
  onUnbind,
  onToggleDisable,
  onRepair,
  onSyncTime,
}: DeviceRowProps) {
  const [chosen, setChosen] = useState<number | null>(null);
  const noPeopleHint = useId();
  const failure = useFailure();
  const progress = useSyncProgress(busy === "syncing" ? { bleId: device.ble_id } : null);
  const bound = device.bound_person_id !== null;
  const state = device.is_disabled ? "disabled" : bound ? "bound" : "unbound";
  const name = pairedName(device);
  const modelCode = pairedModelCode(device);
  const working = busy !== null;
  const syncLine = lastSync(device, failure.message);
  // The first person until the user picks another; a person who went away falls back the same way.
  const personId = people.some((person) => person.person_id === chosen) ? chosen! : (people[0]?.person_id ?? 0);

  const badge =
    state === "disabled" ? (
      <StatusBadge variant="neutral">Disabled</StatusBadge>
    ) : state === "bound" ? (
      <StatusBadge variant="success">Assigned to {device.bound_person_name}</StatusBadge>
    ) : (
      <StatusBadge variant="warning">Needs setup</StatusBadge>
    );

  const mainAction =
    state === "disabled" ? (
      <Button size="sm" variant="secondary" onClick={onToggleDisable} loading={busy === "toggling"} disabled={working}>
        Enable
      </Button>
    ) : state === "bound" ? (
      <Button size="sm" onClick={onSync} loading={busy === "syncing" || busy === "pairing"} disabled={working}>
        Sync now
      </Button>
    ) : people.length === 0 ? (
      <Button size="sm" disabled aria-describedby={noPeopleHint}>
        Assign
      </Button>
    ) : (
      <div className="flex items-center gap-2">
        <PersonListbox people={people} value={personId} onChange={setChosen} label={`Person for ${name}`} />
        <Button size="sm" onClick={() => onBind(personId)} loading={busy === "assigning"} disabled={working}>
          Assign
        </Button>
      </div>
    );

  const menu: RowMenuItem[] = [
    { label: busy === "pairing" ? "Re-pairing..." : "Re-pair", onSelect: onRepair, disabled: working },
    { label: busy === "clock" ? "Syncing time..." : "Sync time", onSelect: onSyncTime, disabled: working },
  ];
  if (state === "bound") menu.push({ label: "Remove assignment", onSelect: onUnbind, disabled: working });
  menu.push({ label: device.is_disabled ? "Enable" : "Disable", onSelect: onToggleDisable, disabled: working });

  return (
    <div
      data-device-row={device.ble_id}
      aria-busy={working || undefined}
      className={`flex flex-wrap items-center gap-x-4 gap-y-3 rounded-block border p-4 shadow-block ${looks[state]}`}
    >
      {/* At least wide enough for a name and its badge; below that the actions move under the text. */}
      <div className="min-w-[min(100%,16rem)] flex-1">
        <div className="flex flex-wrap items-center gap-2">
          <span className="font-semibold break-words">{name}</span>
          {badge}
        </div>
        <div className="mt-1 space-y-0.5 text-sm text-text-secondary">
          <p>Protocol: {protocolLabel(device.protocol)}</p>
          {modelCode && <p>Model: {modelCode}</p>}
          {syncLine && <p className={syncLine.failed ? "text-danger" : undefined}>{syncLine.text}</p>}
          {device.last_seen_at && <p>Last seen: {formatRelative(device.last_seen_at)}</p>}
          {state === "bound" && <p>Tip: Press the Bluetooth/Transfer button once to wake the device before syncing.</p>}
          {state === "unbound" && people.length === 0 && (
            <p id={noPeopleHint}>Create a profile in Profiles first, then assign this monitor to it.</p>
          )}
          {progress && (
            <p className="font-medium text-primary-700" role="status">
              {progress}
            </p>
          )}
        </div>
      </div>
      <div className="ml-auto flex shrink-0 items-center gap-1">
        {mainAction}
        <RowMenu label={`More actions for ${name}`} items={menu} />
      </div>
    </div>
  );
}
