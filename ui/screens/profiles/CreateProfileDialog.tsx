import { useId, useState } from "react";
import { Button } from "../../app/components/Button";
import { DialogFrame } from "../../app/components/DialogFrame";
import { FormField, inputClass } from "../../app/components/FormField";
import { createProfile } from "../../app/core/commands";
import type { HomeCard } from "../../app/core/records";
import { nameTakenText, sameNamedProfile } from "../../app/profileNames";
import { toast } from "../../app/toast";
import { useFailure } from "../../app/useFailure";

interface CreateProfileDialogProps {
  open: boolean;
  /** The profiles there are, whose names the new one must not repeat. */
  people: readonly HomeCard[];
  onClose: () => void;
  onDataChanged: () => Promise<void>;
}

/** Asks for a new profile's name; Escape or a click outside keeps the typed text for next time. */
export function CreateProfileDialog({ open, people, onClose, onDataChanged }: CreateProfileDialogProps) {
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const fieldId = useId();
  const failure = useFailure();
  const trimmed = name.trim();

  const create = async () => {
    if (trimmed === "" || creating) return;
    const taken = sameNamedProfile(people, trimmed);
    if (taken) {
      failure.toast(nameTakenText(taken));
      return;
    }
    setCreating(true);
    try {
      const result = await createProfile(trimmed);
      await onDataChanged();
      setName("");
      onClose();
      toast.success(result.message);
    } catch (reason) {
      failure.toast(reason);
    } finally {
      setCreating(false);
    }
  };
  const cancel = () => {
    setName("");
    onClose();
  };

  return (
    <DialogFrame
      open={open}
      onClose={() => {
        if (!creating) onClose();
      }}
      title="Create profile"
      actions={
        <>
          <Button variant="ghost" onClick={cancel} disabled={creating}>
            Cancel
          </Button>
          <Button onClick={create} loading={creating} disabled={trimmed === ""}>
            Create profile
          </Button>
        </>
      }
    >
      <p>Enter a name for the new profile.</p>
      <FormField label="Profile name" htmlFor={fieldId} className="mt-4">
        <input
          id={fieldId}
          autoFocus
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter") {
              event.preventDefault();
              void create();
            }
          }}
          placeholder="e.g. Mom"
          className={inputClass}
        />
      </FormField>
    </DialogFrame>
  );
}
