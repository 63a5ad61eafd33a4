import { useState } from "react";
import type { ActionResult } from "../core/records";
import { errorMessage, failureText } from "../errorMessage";
import { toast } from "../toast";
import { ConfirmDialog } from "./ConfirmDialog";

interface ConfirmDeleteDialogProps {
  title: string;
  description: string;
  confirmLabel: string;
  /** Deletes in the core and answers the core's message for the toast. */
  remove: () => Promise<ActionResult>;
  onClose: () => void;
  onDeleted: () => Promise<void>;
}

/** Asks before something is deleted for good; a failure keeps it and says why. */
export function ConfirmDeleteDialog({
  title,
  description,
  confirmLabel,
  remove,
  onClose,
  onDeleted,
}: ConfirmDeleteDialogProps) {
  const [deleting, setDeleting] = useState(false);

  const confirm = async () => {
    setDeleting(true);
    try {
      const result = await remove();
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
      title={title}
      description={description}
      confirmLabel={confirmLabel}
      variant="danger"
      loading={deleting}
      onConfirm={() => void confirm()}
      onClose={() => {
        if (!deleting) onClose();
      }}
    />
  );
}
