import { ConfirmDeleteDialog } from "../../../app/components/ConfirmDeleteDialog";
import { deleteReading } from "../../../app/core/commands";
import type { PersonReading } from "../../../app/core/records";
import { formatDateTime } from "../../../app/format";

interface DeleteReadingDialogProps {
  reading: PersonReading;
  onClose: () => void;
  onDeleted: () => Promise<void>;
}

/** Asks before a reading entered by hand is deleted. */
export function DeleteReadingDialog({ reading, onClose, onDeleted }: DeleteReadingDialogProps) {
  return (
    <ConfirmDeleteDialog
      title="Delete reading?"
      description={`The reading of ${formatDateTime(reading.taken_at)}, ${reading.systolic}/${reading.diastolic}, entered by hand, is deleted permanently.`}
      confirmLabel="Delete reading"
      remove={() => deleteReading(reading.reading_id)}
      onClose={onClose}
      onDeleted={onDeleted}
    />
  );
}
