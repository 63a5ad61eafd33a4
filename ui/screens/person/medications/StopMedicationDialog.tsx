import { useState } from "react";
import { CheckedField } from "../../../app/components/CheckedField";
import { stopMedication } from "../../../app/core/commands";
import type { Medication } from "../../../app/core/records";
import { localIsoDate } from "../../../app/format";
import { medicationText } from "../../../app/medicationTexts";
import { toast } from "../../../app/toast";
import { medicationFieldLabels as labels } from "./medicationErrors";
import { MedicationFormDialog } from "./MedicationFormDialog";
import { useMedicationSave } from "./useMedicationSave";

interface StopMedicationDialogProps {
  period: Medication;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

/** "Stop…": the last day the medication was taken; it stays in the history. */
export function StopMedicationDialog({ period, onClose, onSaved }: StopMedicationDialogProps) {
  const [stoppedOn, setStoppedOn] = useState(() => localIsoDate());
  const { errors, saving, save } = useMedicationSave();

  const submit = () =>
    void save(async () => {
      const result = await stopMedication(period.medication_id, stoppedOn);
      await onSaved();
      toast.success(result.message);
      onClose();
    });

  return (
    <MedicationFormDialog
      title="Stop medication"
      intro={`The last day ${medicationText(period)} was taken. It stays in the history.`}
      saveLabel="Stop medication"
      saving={saving}
      general={errors.general}
      onSave={submit}
      onClose={onClose}
    >
      <CheckedField label={labels.stoppedOn} error={errors.fields.stoppedOn}>
        {(control) => (
          <input type="date" {...control} value={stoppedOn} onChange={(event) => setStoppedOn(event.target.value)} />
        )}
      </CheckedField>
    </MedicationFormDialog>
  );
}
