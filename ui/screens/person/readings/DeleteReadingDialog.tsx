import { useState } from "react";
import { ConfirmDialog } from "../../../app/components/ConfirmDialog";
import { deleteReading } from "../../../app/core/commands";
import type { PersonReading } from "../../../app/core/records";
import { errorMessage, failureText } from "../../../app/errorMessage";
import { formatDateTime } from "../../../app/format";
import { toast } from "../../../app/toast";

interface DeleteReadingDialogProps {
  reading: PersonReading;
  onClose: () => void;
  onDeleted: () => Promise<void>;
}

/** Asks before a reading entered by hand is deleted; a failure keeps the reading and says why. */
export function DeleteReadingDialog({ reading, onClose, onDeleted }: DeleteReadingDialogProps) {
  const [deleting, setDeleting] = useState(false);

  const confirm = async () => {
    setDeleting(true);
    try {
      const result = await deleteReading(reading.reading_id);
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
      title="Delete reading?"
      description={`The reading of ${formatDateTime(reading.taken_at)}, ${reading.systolic}/${reading.diastolic}, entered by hand, is deleted permanently.`}
      confirmLabel="Delete reading"
      variant="danger"
      loading={deleting}
      onConfirm={() => void confirm()}
      onClose={() => {
        if (!deleting) onClose();
      }}
    />
  );
}
