import { useId, useState } from "react";
import { Button } from "../../../app/components/Button";
import { DialogFrame } from "../../../app/components/DialogFrame";
import { FormField, inputClass } from "../../../app/components/FormField";
import { setReadingNote } from "../../../app/core/commands";
import type { PersonReading } from "../../../app/core/records";
import { failureText } from "../../../app/errorMessage";
import { formatDateTime } from "../../../app/format";
import { toast } from "../../../app/toast";

interface NoteDialogProps {
  reading: PersonReading;
  onClose: () => void;
  onSaved: () => Promise<void>;
}

/** Adds, changes or removes the note of any reading; an emptied note is removed. */
export function NoteDialog({ reading, onClose, onSaved }: NoteDialogProps) {
  const [note, setNote] = useState(reading.note ?? "");
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const fieldId = useId();

  const save = async (text: string) => {
    if (saving) return;
    setSaving(true);
    try {
      const result = await setReadingNote(reading.reading_id, text);
      await onSaved();
      toast.success(result.message);
      onClose();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setSaving(false);
    }
  };

  return (
    <DialogFrame
      open
      onClose={() => {
        if (!saving) onClose();
      }}
      title={reading.note ? "Edit note" : "Add note"}
      actions={
        <>
          <Button variant="ghost" onClick={onClose} disabled={saving}>
            Cancel
          </Button>
          {reading.note && (
            <Button variant="secondary" onClick={() => void save("")} disabled={saving}>
              Remove note
            </Button>
          )}
          <Button onClick={() => void save(note)} loading={saving}>
            Save note
          </Button>
        </>
      }
    >
      <p>
        The reading of {formatDateTime(reading.taken_at)}, {reading.systolic}/{reading.diastolic}. Plain text, up to 500
        characters.
      </p>
      <FormField label="Note" htmlFor={fieldId} className="mt-4">
        <textarea
          id={fieldId}
          autoFocus
          rows={3}
          value={note}
          onChange={(event) => setNote(event.target.value)}
          placeholder="e.g. took medication late, after coffee"
          aria-invalid={error !== null || undefined}
          aria-describedby={error ? `${fieldId}-error` : undefined}
          className={inputClass}
        />
        {error && (
          <p id={`${fieldId}-error`} className="mt-1 text-xs font-medium text-danger">
            {error}
          </p>
        )}
      </FormField>
    </DialogFrame>
  );
}
