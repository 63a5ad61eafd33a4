import { useState } from "react";
import { Button } from "../../app/components/Button";
import { ConfirmDialog } from "../../app/components/ConfirmDialog";
import { Panel } from "../../app/components/Panel";
import { archiveProfile, createProfile, deleteProfile } from "../../app/core/commands";
import type { HomeCard } from "../../app/core/records";
import { failureText } from "../../app/errorMessage";
import { nameTakenText, sameNamedProfile } from "../../app/profileNames";

interface ProfilesStepProps {
  people: readonly HomeCard[];
  onRefresh: () => Promise<void>;
  onContinue: () => void;
}

type Removal = { kind: "archive" | "remove"; person: HomeCard };

const removals = {
  archive: {
    title: (name: string) => `Archive '${name}'?`,
    description: "This keeps historical BP readings and removes the profile from active lists.",
    confirmLabel: "Archive",
    variant: "primary",
    run: archiveProfile,
  },
  remove: {
    title: (name: string) => `Remove '${name}'?`,
    description: "This permanently removes the profile. This cannot be undone.",
    confirmLabel: "Remove",
    variant: "danger",
    run: deleteProfile,
  },
} as const;

export function ProfilesStep({ people, onRefresh, onContinue }: ProfilesStepProps) {
  const [name, setName] = useState("");
  const [adding, setAdding] = useState(false);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const [removing, setRemoving] = useState(false);
  // Failures are the core's own words, shown as they are.
  const [error, setError] = useState<string | null>(null);

  const add = async () => {
    const trimmed = name.trim();
    if (trimmed === "" || adding) return;
    const taken = sameNamedProfile(people, trimmed);
    if (taken) {
      setError(nameTakenText(taken));
      return;
    }
    setAdding(true);
    setError(null);
    try {
      await createProfile(trimmed);
    } catch (failure) {
      setError(failureText(failure));
      setAdding(false);
      return;
    }
    // The profile exists from here on: a list that fails to reload is no failed add.
    setName("");
    try {
      await onRefresh();
    } catch (failure) {
      setError(`'${trimmed}' was added, but the list could not be refreshed: ${failureText(failure)}`);
    } finally {
      setAdding(false);
    }
  };

  const confirmRemoval = async () => {
    if (!removal || removing) return;
    setRemoving(true);
    setError(null);
    try {
      await removals[removal.kind].run(removal.person.person_id);
      await onRefresh();
    } catch (failure) {
      setError(failureText(failure));
    } finally {
      setRemoving(false);
      setRemoval(null);
    }
  };

  // The dialog keeps its last words while it fades out.
  const [shown, setShown] = useState<Removal | null>(null);
  if (removal && removal !== shown) setShown(removal);
  const copy = removals[shown?.kind ?? "archive"];

  return (
    <Panel>
      <h2 className="text-lg font-semibold">Who are you tracking?</h2>
      <p className="mt-1 text-sm text-text-secondary">Add the people whose blood pressure you'll monitor.</p>
      <div className="mt-4 flex gap-2">
        <input
          aria-label="Name"
          value={name}
          onChange={(event) => setName(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === "Enter" && !adding) {
              event.preventDefault();
              void add();
            }
          }}
          placeholder="e.g. Mom"
          className="block w-full rounded-md border border-border bg-white px-3 py-2 text-sm focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200"
        />
        <Button onClick={() => void add()} loading={adding}>
          Add
        </Button>
      </div>
      {error && (
        <p role="alert" className="mt-2 text-sm text-danger">
          {error}
        </p>
      )}
      {people.length > 0 && (
        <ul className="mt-4 divide-y divide-border-light rounded-md border border-border-light">
          {people.map((person) => {
            const kind = person.latest ? "archive" : "remove";
            return (
              <li key={person.person_id} className="flex items-center justify-between gap-3 px-3 py-2">
                <span className="truncate text-sm font-medium">{person.person_name}</span>
                <Button size="sm" variant="ghost" onClick={() => setRemoval({ kind, person })}>
                  {kind === "archive" ? "Archive" : "Remove"}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <Button className="mt-6 w-full" onClick={onContinue} disabled={people.length === 0}>
        Continue
      </Button>
      <ConfirmDialog
        open={removal !== null}
        title={shown ? copy.title(shown.person.person_name) : ""}
        description={copy.description}
        confirmLabel={copy.confirmLabel}
        variant={copy.variant}
        loading={removing}
        onConfirm={() => void confirmRemoval()}
        onClose={() => {
          if (!removing) setRemoval(null);
        }}
      />
    </Panel>
  );
}
