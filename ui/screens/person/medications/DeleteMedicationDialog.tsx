import { ConfirmDeleteDialog } from "../../../app/components/ConfirmDeleteDialog";
import { deleteMedication } from "../../../app/core/commands";
import type { Medication } from "../../../app/core/records";
import { medicationText, periodDatesText } from "../../../app/medicationTexts";

interface DeleteMedicationDialogProps {
  period: Medication;
  onClose: () => void;
  onDeleted: () => Promise<void>;
}

/** Asks before a period leaves the history. */
export function DeleteMedicationDialog({ period, onClose, onDeleted }: DeleteMedicationDialogProps) {
  return (
    <ConfirmDeleteDialog
      title="Delete medication?"
      description={`${medicationText(period)}, ${periodDatesText(period)}, is removed from the history permanently. A medication that was stopped is recorded with \u201cStop\u2026\u201d instead.`}
      confirmLabel="Delete medication"
      remove={() => deleteMedication(period.medication_id)}
      onClose={onClose}
      onDeleted={onDeleted}
    />
  );
}
