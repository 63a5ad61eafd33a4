import { useState } from "react";
import { failureText } from "../../../app/errorMessage";
import { placeMedicationErrors, type MedicationErrors } from "./medicationErrors";

const noErrors: MedicationErrors = { fields: {}, general: [] };

/** Saves a medication form once at a time; a refusal is placed beside the fields it names. */
export function useMedicationSave() {
  const [errors, setErrors] = useState<MedicationErrors>(noErrors);
  const [saving, setSaving] = useState(false);

  const save = async (store: () => Promise<void>) => {
    if (saving) return;
    setSaving(true);
    setErrors(noErrors);
    try {
      await store();
    } catch (failure) {
      setErrors(placeMedicationErrors(failureText(failure)));
    } finally {
      setSaving(false);
    }
  };

  return { errors, saving, save };
}
