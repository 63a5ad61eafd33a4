import { useState } from "react";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import { Spinner } from "../../app/components/Spinner";
import { syncOmronPersonDevice } from "../../app/core/commands";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { formatCount, formatDateTime } from "../../app/format";
import { useFailure } from "../../app/useFailure";
import { useSyncProgress } from "../../app/useSyncProgress";
import { usableMonitors } from "../devices/monitorRecords";

type Status = { kind: "syncing" } | { kind: "success" | "failure"; text: string; detail?: string | null };

interface SyncStepProps {
  people: readonly HomeCard[];
  devices: readonly PairedDevice[];
  onRefresh: () => Promise<void>;
  onBack: () => void;
  onContinue: () => void;
}

const syncedText = (count: number) => `${formatCount(count, "reading", "readings")} synced`;
// Said in the wizard's own terms: the screen the core's text points to is hidden behind it.
const noMonitorText = (name: string) => `No monitor is assigned to ${name}: go back to Assign`;

export function SyncStep({ people, devices, onRefresh, onBack, onContinue }: SyncStepProps) {
  const failure = useFailure();
  const [statuses, setStatuses] = useState<ReadonlyMap<number, Status>>(new Map());
  const [running, setRunning] = useState(false);
  const syncingId = [...statuses].find(([, status]) => status.kind === "syncing")?.[0];
  const progress = useSyncProgress(syncingId !== undefined ? { personId: syncingId } : null);
  const allSynced = people.length > 0 && people.every((person) => statuses.get(person.person_id)?.kind === "success");

  const syncAll = async () => {
    setRunning(true);
    const next = new Map<number, Status>();
    const show = (personId: number, status: Status) => {
      next.set(personId, status);
      setStatuses(new Map(next));
    };
    setStatuses(new Map());
    // One after another, in the people's order, so that each line settles before the next starts.
    const usable = usableMonitors(devices);
    for (const person of [...people]) {
      if (!usable.some((device) => device.bound_person_id === person.person_id)) {
        show(person.person_id, { kind: "failure", text: noMonitorText(person.person_name) });
        continue;
      }
      show(person.person_id, { kind: "syncing" });
      try {
        const result = await syncOmronPersonDevice(person.person_id);
        if (result.success) {
          show(person.person_id, { kind: "success", text: syncedText(result.new_readings) });
        } else {
          // One of the person's monitors failed: the advice leads, the core's text says which and what was kept.
          const { message, detail } = failure.notice(result.message, { family: "monitor" });
          show(person.person_id, { kind: "failure", text: message, detail });
        }
      } catch (reason) {
        const { message, detail } = failure.notice(reason, { family: "monitor" });
        show(person.person_id, { kind: "failure", text: message, detail });
      }
    }
    await onRefresh().catch(() => undefined);
    setRunning(false);
  };

  const line = (person: HomeCard) => {
    const status = statuses.get(person.person_id);
    if (!status) {
      return (
        <span className="text-text-secondary">
          {person.last_sync_success_at ? `Synced ${formatDateTime(person.last_sync_success_at)}` : "Not synced yet"}
        </span>
      );
    }
    if (status.kind === "syncing") {
      return (
        <span className="flex items-center gap-2 text-text-secondary" role="status">
          <Spinner size="sm" />
          {person.person_id === syncingId && progress ? progress : "Syncing..."}
        </span>
      );
    }
    // The theme's success green is too pale for small text on white; its darker shade reads.
    return (
      <span className={`min-w-0 text-right ${status.kind === "success" ? "text-green-700" : "text-danger"}`}>
        {status.text}
        {status.detail && <span className="mt-0.5 block text-xs break-words text-text-secondary">{status.detail}</span>}
      </span>
    );
  };

  return (
    <Panel>
      <h2 className="text-lg font-semibold">Let's pull your first readings</h2>
      <p className="mt-1 text-sm text-text-secondary">
        Wake your Omron device by pressing the Bluetooth/Transfer button once, then tap sync.
      </p>
      <Button className="mt-4 w-full" loading={running} onClick={() => void syncAll()}>
        {running ? "Syncing..." : "Sync all devices"}
      </Button>
      <ul className="mt-5 divide-y divide-border-light rounded-md border border-border-light">
        {people.map((person) => (
          <li
            key={person.person_id}
            data-sync-person={person.person_id}
            className="flex items-center justify-between gap-3 px-3 py-2 text-sm"
          >
            <span className="font-medium">{person.person_name}</span>
            {line(person)}
          </li>
        ))}
      </ul>
      <div className="mt-6 flex items-center justify-between">
        <Button variant="ghost" onClick={onBack} disabled={running}>
          Back
        </Button>
        <Button variant={allSynced ? "primary" : "ghost"} onClick={onContinue} disabled={running}>
          {allSynced ? "Continue" : "Skip for now"}
        </Button>
      </div>
    </Panel>
  );
}
