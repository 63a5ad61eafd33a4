import { useState } from "react";
import { CheckedField } from "../../../app/components/CheckedField";
import { changeMedicationDose } from "../../../app/core/commands";
import type { Medication } from "../../../app/core/records";
import { formatDate, localIsoDate } from "../../../app/format";
import { medicationText } from "../../../app/medicationTexts";
import { toast } from "../../../app/toast";
import { medicationFieldLabels as labels } from "./medicationErrors";
import { MedicationFormDialog } from "./MedicationFormDialog";
import { useMedicationSave } from "./useMedicationSave";

interface ChangeDoseDialogProps {
  period: Medication;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

/** "Change dose…": the period ends the day before the new dose starts, so the history stays exact. */
export function ChangeDoseDialog({ period, onClose, onSaved }: ChangeDoseDialogProps) {
  const [dose, setDose] = useState("");
  const [changedOn, setChangedOn] = useState(() => localIsoDate());
  const { errors, saving, save } = useMedicationSave();

  const submit = () =>
    void save(async () => {
      await changeMedicationDose(period.medication_id, dose, changedOn);
      await onSaved();
      toast.success("Dose changed.");
      onClose();
    });

  return (
    <MedicationFormDialog
      title="Change dose"
      intro={`${medicationText(period)} since ${formatDate(period.started_on)}. That period ends the day before the new dose starts.`}
      saveLabel="Change dose"
      saving={saving}
      general={errors.general}
      onSave={submit}
      onClose={onClose}
    >
      <CheckedField label="New dose" error={errors.fields.dose}>
        {(control) => (
          <input {...control} value={dose} onChange={(event) => setDose(event.target.value)} placeholder="e.g. 10 mg" />
        )}
      </CheckedField>
      <CheckedField label={labels.changedOn} error={errors.fields.changedOn}>
        {(control) => (
          <input type="date" {...control} value={changedOn} onChange={(event) => setChangedOn(event.target.value)} />
        )}
      </CheckedField>
    </MedicationFormDialog>
  );
}
