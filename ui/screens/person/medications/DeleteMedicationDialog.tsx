import { useState } from "react";
import { ConfirmDialog } from "../../../app/components/ConfirmDialog";
import { deleteMedication } from "../../../app/core/commands";
import type { Medication } from "../../../app/core/records";
import { errorMessage, failureText } from "../../../app/errorMessage";
import { medicationText, periodDatesText } from "../../../app/medicationTexts";
import { toast } from "../../../app/toast";

interface DeleteMedicationDialogProps {
  period: Medication;
  onClose: () => void;
  onDeleted: () => Promise<void>;
}

/** Asks before a period leaves the history; a failure keeps it and says why. */
export function DeleteMedicationDialog({ period, onClose, onDeleted }: DeleteMedicationDialogProps) {
  const [deleting, setDeleting] = useState(false);

  const confirm = async () => {
    setDeleting(true);
    try {
      const result = await deleteMedication(period.medication_id);
      await onDeleted();
      toast.success(result.message);
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
    } finally {
      setDeleting(false);
      onClose();
    }
  };

  return (
    <ConfirmDialog
      open
      title="Delete medication?"
      description={`${medicationText(period)}, ${periodDatesText(period)}, is removed from the history permanently. A medication that was stopped is recorded with \u201cStop\u2026\u201d instead.`}
      confirmLabel="Delete medication"
      variant="danger"
      loading={deleting}
      onConfirm={() => void confirm()}
      onClose={() => {
        if (!deleting) onClose();
      }}
    />
  );
}
