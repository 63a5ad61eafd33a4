import { getMedicationChanges } from "../../../app/core/commands";
import type { MedicationChange } from "../../../app/core/records";
import { useShownLoad } from "../../../app/useShownLoad";

const none: MedicationChange[] = [];

/**
 * The changes the chart can mark: those from `since`, the first day it shows (null while it shows nothing).
 * Without them the chart is drawn without marks.
 */
export function useChartChanges(personId: number, since: string | null) {
  return useShownLoad(
    { personId, since },
    async (shown) => (shown.since === null ? none : getMedicationChanges(shown.personId, shown.since)),
    none,
  );
}
