import { useState } from "react";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import { StatusBadge } from "../../app/components/StatusBadge";
import { bindOmronDeviceToPerson } from "../../app/core/commands";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { pairedName, usableMonitors } from "../devices/monitorRecords";
import { PersonListbox } from "../../app/components/PersonListbox";
import { StepButtons } from "./StepButtons";

interface AssignStepProps {
  people: readonly HomeCard[];
  devices: readonly PairedDevice[];
  onRefresh: () => Promise<void>;
  onBack: () => void;
  onContinue: () => void;
  onSkip: () => void;
}

export function AssignStep({ people, devices, onRefresh, onBack, onContinue, onSkip }: AssignStepProps) {
  const [choices, setChoices] = useState<Record<string, number>>({});
  const [assigningId, setAssigningId] = useState<string | null>(null);
  const usable = usableMonitors(devices);
  const everyoneAssigned = people.every((person) =>
    usable.some((device) => device.bound_person_id === person.person_id),
  );

  const chosenFor = (bleId: string) => {
    const chosen = choices[bleId];
    return people.some((person) => person.person_id === chosen) ? chosen! : (people[0]?.person_id ?? 0);
  };

  const assign = async (device: PairedDevice) => {
    setAssigningId(device.ble_id);
    try {
      await bindOmronDeviceToPerson(device.ble_id, chosenFor(device.ble_id));
      await onRefresh();
    } catch {
      // A refused assignment leaves the line as it was.
    } finally {
      setAssigningId(null);
    }
  };

  return (
    <Panel>
      <h2 className="text-lg font-semibold">Assign devices to people</h2>
      <p className="mt-1 text-sm text-text-secondary">Choose who each paired monitor belongs to.</p>
      {usable.length === 0 ? (
        <p className="mt-4 text-sm text-text-secondary">No paired devices yet. Go back to pair a monitor first.</p>
      ) : (
        <section className="mt-5">
          <h3 className="text-xs font-semibold tracking-wide text-text-secondary uppercase">Assign to person</h3>
          <ul className="mt-2 divide-y divide-border-light rounded-md border border-border-light">
            {usable.map((device) => {
              const name = pairedName(device);
              return (
                <li key={device.ble_id} className="flex items-center gap-3 px-3 py-2">
                  <div className="min-w-0 flex-1">
                    <div className="truncate text-sm font-semibold">{name}</div>
                    <div className="text-xs text-text-secondary">
                      {device.bound_person_name ? `Assigned to ${device.bound_person_name}` : "Not assigned"}
                    </div>
                  </div>
                  {device.bound_person_id !== null ? (
                    <StatusBadge variant="success">Assigned</StatusBadge>
                  ) : (
                    <div className="flex items-center gap-2">
                      <PersonListbox
                        people={people}
                        value={chosenFor(device.ble_id)}
                        onChange={(personId) => setChoices((current) => ({ ...current, [device.ble_id]: personId }))}
                        label={`Person for ${name}`}
                      />
                      <Button
                        size="sm"
                        loading={assigningId === device.ble_id}
                        disabled={assigningId !== null}
                        onClick={() => void assign(device)}
                      >
                        Assign
                      </Button>
                    </div>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
      )}
      <StepButtons
        onBack={onBack}
        ready={everyoneAssigned}
        onContinue={onContinue}
        onSkip={onSkip}
        disabled={assigningId !== null}
      />
    </Panel>
  );
}
