import { getMedicationChanges, listMedications } from "../../../app/core/commands";
import type { Medication, MedicationChange } from "../../../app/core/records";
import { useShownLoad } from "../../../app/useShownLoad";

export interface PersonMedications {
  /** Every period, newest start first. */
  periods: Medication[];
  /** The changes of the last 12 months, newest first, with the weeks before and after each. */
  changes: MedicationChange[];
}

const none: PersonMedications = { periods: [], changes: [] };

/** A person's medications as the panel lists them; a late answer for someone shown before is dropped. */
export function useMedications(personId: number) {
  return useShownLoad(
    personId,
    async (id): Promise<PersonMedications> => {
      const [periods, changes] = await Promise.all([listMedications(id), getMedicationChanges(id)]);
      return { periods, changes };
    },
    none,
  );
}
