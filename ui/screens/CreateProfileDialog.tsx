import { useState } from "react";
import { Button } from "../app/components/Button";
import { DialogFrame } from "../app/components/DialogFrame";
import { createProfile } from "../app/core/commands";
import { errorMessage, failureText } from "../app/errorMessage";
import { toast } from "../app/toast";

interface CreateProfileDialogProps {
  open: boolean;
  onClose: () => void;
  onDataChanged: () => Promise<void>;
}

/** Asks for a new profile's name; Escape or a click outside keeps the typed text for next time. */
export function CreateProfileDialog({ open, onClose, onDataChanged }: CreateProfileDialogProps) {
  const [name, setName] = useState("");
  const [creating, setCreating] = useState(false);
  const trimmed = name.trim();

  const create = async () => {
    if (trimmed === "" || creating) return;
    setCreating(true);
    try {
      const result = await createProfile(trimmed);
      await onDataChanged();
      setName("");
      onClose();
      toast.success(result.message);
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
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
      onClose={onClose}
      title="Create profile"
      actions={
        <>
          <Button variant="ghost" onClick={cancel}>
            Cancel
          </Button>
          <Button onClick={create} loading={creating} disabled={trimmed === ""}>
            Create profile
          </Button>
        </>
      }
    >
      <p>Enter a name for the new profile.</p>
      <label className="mt-4 block">
        <span className="text-xs font-semibold tracking-wide text-text-secondary uppercase">Profile name</span>
        <input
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
          className="mt-1 block w-full rounded-md border border-border bg-white px-3 py-2 text-sm text-text-primary focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200"
        />
      </label>
    </DialogFrame>
  );
}
