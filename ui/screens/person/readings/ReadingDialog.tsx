import { useState, type ReactNode } from "react";
import { Button } from "../../../app/components/Button";
import { CheckedField, type CheckedControlProps } from "../../../app/components/CheckedField";
import { DialogFrame } from "../../../app/components/DialogFrame";
import { Notice } from "../../../app/components/Notice";
import { addReading, updateReading } from "../../../app/core/commands";
import type { PersonReading, ReadingInput } from "../../../app/core/records";
import { failureText } from "../../../app/errorMessage";
import { localInputTime } from "../../../app/format";
import { toast } from "../../../app/toast";
import { placeErrors, readingFieldLabels, type ReadingErrors, type ReadingField } from "./readingErrors";

interface ReadingDialogProps {
  personId: number;
  /** Whose readings the new one joins, named in the title. */
  personName: string;
  /** The reading entered by hand to change; without it a new reading is added. */
  reading?: PersonReading;
  onClose: () => void;
  /** Runs after the reading was stored, before the dialog closes. */
  onSaved: () => Promise<void>;
}

type Form = Record<ReadingField, string>;

function initialForm(reading: PersonReading | undefined): Form {
  if (!reading) return { takenAt: localInputTime(new Date()), systolic: "", diastolic: "", pulse: "", note: "" };
  // Seconds show only when the reading has them, as one imported from a monitor's export may.
  const takenAt = reading.taken_at.endsWith(":00") ? reading.taken_at.slice(0, 16) : reading.taken_at;
  return {
    takenAt,
    systolic: String(reading.systolic),
    diastolic: String(reading.diastolic),
    pulse: String(reading.pulse),
    note: reading.note ?? "",
  };
}

const numberFields = ["systolic", "diastolic", "pulse"] as const;

/** The form as the core takes it, or the fields that are not whole numbers. */
function readInput(form: Form): ReadingInput | ReadingErrors {
  const errors: ReadingErrors = { fields: {}, general: [] };
  const numbers = { systolic: 0, diastolic: 0, pulse: 0 };
  for (const field of numberFields) {
    const text = form[field].trim();
    if (/^\d{1,4}$/.test(text)) numbers[field] = Number(text);
    else if (text === "") errors.fields[field] = `${readingFieldLabels[field]} is required.`;
    else errors.fields[field] = `${readingFieldLabels[field]} must be a whole number.`;
  }
  if (Object.keys(errors.fields).length > 0) return errors;
  const takenAt = form.takenAt.length === 16 ? `${form.takenAt}:00` : form.takenAt;
  return { takenAt, ...numbers, note: form.note.trim() === "" ? null : form.note };
}

/** "Add reading" and "Edit reading": each rule the reading breaks is named beside its field. */
export function ReadingDialog({ personId, personName, reading, onClose, onSaved }: ReadingDialogProps) {
  const [form, setForm] = useState<Form>(() => initialForm(reading));
  const [errors, setErrors] = useState<ReadingErrors>({ fields: {}, general: [] });
  const [saving, setSaving] = useState(false);

  const save = async () => {
    if (saving) return;
    const input = readInput(form);
    if ("fields" in input) {
      setErrors(input);
      return;
    }
    setSaving(true);
    try {
      if (reading) await updateReading(reading.reading_id, input);
      else await addReading(personId, input);
      await onSaved();
      toast.success(reading ? "Reading updated." : "Reading added.");
      onClose();
    } catch (failure) {
      setErrors(placeErrors(failureText(failure)));
    } finally {
      setSaving(false);
    }
  };

  const field = (key: ReadingField, control: (props: ControlProps) => ReactNode, className = "") => (
    <CheckedField
      label={readingFieldLabels[key]}
      error={errors.fields[key]}
      className={className}
      required={key !== "note"}
    >
      {(checked) =>
        control({
          ...checked,
          value: form[key],
          onChange: (value) => setForm((current) => ({ ...current, [key]: value })),
        })
      }
    </CheckedField>
  );

  return (
    <DialogFrame
      open
      onClose={() => {
        if (!saving) onClose();
      }}
      title={reading ? `Edit ${personName}'s reading` : `Add a reading for ${personName}`}
      actions={
        <>
          <Button variant="ghost" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          <Button onClick={() => void save()} loading={saving}>
            {reading ? "Save changes" : "Add reading"}
          </Button>
        </>
      }
    >
      <p>
        {reading
          ? "Change the reading as it was taken."
          : "Enter a reading taken elsewhere or on a monitor that is not paired."}{" "}
        Fields marked * are required.
      </p>
      <form
        className="mt-4 grid grid-cols-3 gap-3"
        onSubmit={(event) => {
          event.preventDefault();
          void save();
        }}
      >
        {errors.general.length > 0 && (
          <div className="col-span-3">
            <Notice variant="error">{errors.general.join(" ")}</Notice>
          </div>
        )}
        {field(
          "takenAt",
          (props) => (
            <input type="datetime-local" {...controlProps(props)} />
          ),
          "col-span-3",
        )}
        {field("systolic", (props) => (
          <NumberInput unit="mmHg" {...props} />
        ))}
        {field("diastolic", (props) => (
          <NumberInput unit="mmHg" {...props} />
        ))}
        {field("pulse", (props) => (
          <NumberInput unit="bpm" {...props} />
        ))}
        {field(
          "note",
          (props) => (
            <input {...controlProps(props)} placeholder="Optional, e.g. after coffee" />
          ),
          "col-span-3",
        )}
        {/* Enter in any field saves. */}
        <button type="submit" hidden />
      </form>
    </DialogFrame>
  );
}

interface ControlProps extends CheckedControlProps {
  value: string;
  onChange: (value: string) => void;
}

function controlProps({ onChange, ...rest }: ControlProps) {
  return { ...rest, onChange: (event: { target: { value: string } }) => onChange(event.target.value) };
}

function NumberInput({ unit, ...props }: ControlProps & { unit: string }) {
  return (
    <div className="relative">
      <input inputMode="numeric" {...controlProps(props)} />
      <span className="pointer-events-none absolute inset-y-0 right-3 mt-1 flex items-center text-xs text-text-secondary">
        {unit}
      </span>
    </div>
  );
}
