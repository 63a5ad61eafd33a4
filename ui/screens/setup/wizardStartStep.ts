import type { HomeCard, PairedDevice } from "../../app/core/records";
import { usableMonitors } from "../devices/monitorRecords";

export type WizardStep = 1 | 2 | 3 | 4 | 5 | 6;

/** Where the wizard opens: past every stage the household has already done. */
export function wizardStartStep(people: readonly HomeCard[], devices: readonly PairedDevice[]): WizardStep {
  const usable = usableMonitors(devices);
  if (people.length === 0) return 1;
  if (usable.length === 0) return 3;
  const allAssigned = people.every((person) => usable.some((device) => device.bound_person_id === person.person_id));
  return allAssigned ? 5 : 4;
}
