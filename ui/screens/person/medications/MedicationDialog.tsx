import { useId, useState } from "react";
import { CheckedField } from "../../../app/components/CheckedField";
import { fieldFrame, inputClass } from "../../../app/components/FormField";
import { Select } from "../../../app/components/Select";
import { addMedication, updateMedication } from "../../../app/core/commands";
import type { Medication, MedicationInput } from "../../../app/core/records";
import { localIsoDate } from "../../../app/format";
import { scheduleChoices } from "../../../app/medicationTexts";
import { toast } from "../../../app/toast";
import { medicationFieldLabels as labels } from "./medicationErrors";
import { MedicationFormDialog } from "./MedicationFormDialog";
import { useHouseholdMedicationNames } from "./useHouseholdMedicationNames";
import { useMedicationSave } from "./useMedicationSave";

type ScheduleChoice = (typeof scheduleChoices)[number]["value"] | "other";

const choices: ReadonlyArray<{ value: ScheduleChoice; label: string }> = [
  ...scheduleChoices,
  { value: "other", label: "Other…" },
];

interface Form {
  name: string;
  dose: string;
  schedule: ScheduleChoice;
  /** The person's own words when the schedule is "other". */
  ownSchedule: string;
  startedOn: string;
  stoppedOn: string;
  note: string;
}

function initialForm(period: Medication | undefined): Form {
  if (!period)
    return {
      name: "",
      dose: "",
      schedule: "morning",
      ownSchedule: "",
      startedOn: localIsoDate(),
      stoppedOn: "",
      note: "",
    };
  const preset = scheduleChoices.find((choice) => choice.value === period.schedule)?.value;
  return {
    name: period.name,
    dose: period.dose,
    schedule: preset ?? "other",
    ownSchedule: preset ? "" : period.schedule,
    startedOn: period.started_on,
    stoppedOn: period.stopped_on ?? "",
    note: period.note ?? "",
  };
}

function readInput(form: Form): MedicationInput {
  return {
    name: form.name,
    dose: form.dose,
    schedule: form.schedule === "other" ? form.ownSchedule : form.schedule,
    startedOn: form.startedOn,
    stoppedOn: form.stoppedOn === "" ? null : form.stoppedOn,
    note: form.note.trim() === "" ? null : form.note,
  };
}

interface MedicationDialogProps {
  personId: number;
  /** The period to edit; without it a new medication is added. */
  period?: Medication;
  onClose: () => void;
  /** Runs after the period was stored, before the dialog closes. */
  onSaved: () => Promise<void>;
}

/** "Add medication" and "Edit medication": each rule the period breaks is named beside its field. */
export function MedicationDialog({ personId, period, onClose, onSaved }: MedicationDialogProps) {
  const [form, setForm] = useState<Form>(() => initialForm(period));
  const { errors, saving, save } = useMedicationSave();
  const names = useHouseholdMedicationNames();
  const namesId = useId();
  const set = (key: keyof Form) => (event: { target: { value: string } }) =>
    setForm((current) => ({ ...current, [key]: event.target.value }));

  const submit = () =>
    void save(async () => {
      const { stoppedOn, ...medication } = readInput(form);
      if (period) await updateMedication(period.medication_id, { ...medication, stoppedOn });
      else await addMedication(personId, medication);
      await onSaved();
      toast.success(period ? "Medication updated." : "Medication added.");
      onClose();
    });

  return (
    <MedicationFormDialog
      title={period ? "Edit medication" : "Add medication"}
      intro={
        period
          ? "Correct this period as it was taken. A new dose is recorded with \u201cChange dose\u2026\u201d instead."
          : "Record a medication this person takes. A later change of dose keeps this period as it was."
      }
      saveLabel={period ? "Save changes" : "Add medication"}
      saving={saving}
      general={errors.general}
      onSave={submit}
      onClose={onClose}
    >
      <CheckedField label={labels.name} error={errors.fields.name} className="col-span-2">
        {(control) => (
          <>
            <input {...control} value={form.name} onChange={set("name")} list={namesId} autoComplete="off" />
            <datalist id={namesId}>
              {names.map((name) => (
                <option key={name} value={name} />
              ))}
            </datalist>
          </>
        )}
      </CheckedField>
      <CheckedField label={labels.dose} error={errors.fields.dose}>
        {(control) => <input {...control} value={form.dose} onChange={set("dose")} placeholder="e.g. 5 mg" />}
      </CheckedField>
      <CheckedField label={labels.schedule} error={errors.fields.schedule}>
        {({ id }) => (
          <Select
            id={id}
            choices={choices}
            value={form.schedule}
            onChange={(schedule) => setForm((current) => ({ ...current, schedule }))}
            className="mt-1"
            buttonClassName={`h-9.5 ${fieldFrame}`}
          />
        )}
      </CheckedField>
      {form.schedule === "other" && (
        <input
          aria-label="When taken, in your words"
          aria-invalid={errors.fields.schedule !== undefined || undefined}
          className={`${inputClass} col-span-2 mt-0`}
          value={form.ownSchedule}
          onChange={set("ownSchedule")}
          placeholder="e.g. at noon, with food"
        />
      )}
      <CheckedField label={labels.startedOn} error={errors.fields.startedOn}>
        {(control) => <input type="date" {...control} value={form.startedOn} onChange={set("startedOn")} />}
      </CheckedField>
      {period && (
        <CheckedField label={labels.stoppedOn} error={errors.fields.stoppedOn}>
          {(control) => (
            <input
              type="date"
              {...control}
              value={form.stoppedOn}
              onChange={set("stoppedOn")}
              title="The last day taken; empty while it is taken"
            />
          )}
        </CheckedField>
      )}
      <CheckedField label={labels.note} error={errors.fields.note} className="col-span-2">
        {(control) => (
          <input {...control} value={form.note} onChange={set("note")} placeholder="Optional, e.g. with food" />
        )}
      </CheckedField>
    </MedicationFormDialog>
  );
}
