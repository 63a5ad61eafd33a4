import type { ReactNode } from "react";
import { Button } from "../../../app/components/Button";
import { DialogFrame } from "../../../app/components/DialogFrame";
import { Notice } from "../../../app/components/Notice";

interface MedicationFormDialogProps {
  title: string;
  intro: string;
  saveLabel: string;
  saving: boolean;
  /** Refusals that name no field. */
  general: readonly string[];
  onSave: () => void;
  onClose: () => void;
  children: ReactNode;
}

/** The frame of every medication form: what it does, its fields, and Enter or the button to save. */
export function MedicationFormDialog({
  title,
  intro,
  saveLabel,
  saving,
  general,
  onSave,
  onClose,
  children,
}: MedicationFormDialogProps) {
  return (
    <DialogFrame
      open
      onClose={() => {
        if (!saving) onClose();
      }}
      title={title}
      actions={
        <>
          <Button variant="ghost" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button onClick={onSave} loading={saving}>
            {saveLabel}
          </Button>
        </>
      }
    >
      <p>{intro}</p>
      <form
        className="mt-4 grid grid-cols-2 gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          onSave();
        }}
      >
        {general.length > 0 && (
          <div className="col-span-2">
            <Notice variant="error">{general.join(" ")}</Notice>
          </div>
        )}
        {children}
        {/* Enter in any field saves. */}
        <button type="submit" hidden />
      </form>
    </DialogFrame>
  );
}
