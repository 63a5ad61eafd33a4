import { useState } from "react";
import { ArchiveBoxIcon, PencilSquareIcon, TrashIcon } from "@heroicons/react/24/outline";
import { activateOnKey } from "../app/activateOnKey";
import { Button } from "../app/components/Button";
import { ConfirmDialog } from "../app/components/ConfirmDialog";
import { EmptyState } from "../app/components/EmptyState";
import { PageHeader } from "../app/components/PageHeader";
import { Panel } from "../app/components/Panel";
import { archiveProfile, deleteProfile } from "../app/core/commands";
import type { ActionResult, HomeCard } from "../app/core/records";
import { errorMessage, failureText } from "../app/errorMessage";
import { useNavigation } from "../app/navigation/useNavigation";
import { toast } from "../app/toast";
import { CreateProfileDialog } from "./CreateProfileDialog";

interface ProfilesScreenProps {
  cards: readonly HomeCard[];
  onDataChanged: () => Promise<void>;
}

type Removal = { kind: "archive" | "delete"; card: HomeCard };

interface RemovalCopy {
  title: (name: string) => string;
  description: string;
  confirmLabel: string;
  variant: "primary" | "danger";
  run: (personId: number) => Promise<ActionResult>;
}

const removals: Record<Removal["kind"], RemovalCopy> = {
  archive: {
    title: (name: string) => `Archive '${name}'?`,
    description: "This removes the profile from active lists but keeps historical readings.",
    confirmLabel: "Archive",
    variant: "primary",
    run: archiveProfile,
  },
  delete: {
    title: (name: string) => `Delete '${name}'?`,
    description: "This permanently removes the profile. This cannot be undone.",
    confirmLabel: "Delete",
    variant: "danger",
    run: deleteProfile,
  },
};

const iconButton =
  "flex size-8 items-center justify-center rounded-md text-text-secondary hover:bg-primary-50 hover:text-primary-700 disabled:cursor-not-allowed disabled:opacity-70";

export function ProfilesScreen({ cards, onDataChanged }: ProfilesScreenProps) {
  const { navigate } = useNavigation();
  const [creating, setCreating] = useState(false);
  const [removal, setRemoval] = useState<Removal | null>(null);
  const [busy, setBusy] = useState(false);

  const confirmRemoval = async () => {
    if (!removal || busy) return;
    setBusy(true);
    try {
      const result = await removals[removal.kind].run(removal.card.person_id);
      await onDataChanged();
      toast.success(result.message);
      setRemoval(null);
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
    } finally {
      setBusy(false);
    }
  };

  const shown = removal ? removals[removal.kind] : removals.archive;
  const count = cards.length;
  return (
    <>
      <PageHeader
        title="Profiles"
        subtitle={`${count} active ${count === 1 ? "profile" : "profiles"}`}
        actions={
          <Button size="sm" onClick={() => setCreating(true)}>
            Create profile
          </Button>
        }
      />
      {count === 0 ? (
        <EmptyState title="No profiles yet" description="Create your first profile to start tracking readings." />
      ) : (
        <div className="space-y-3">
          {cards.map((card) => {
            const open = () => navigate({ screen: "person", personId: card.person_id });
            const kind = card.latest ? "archive" : "delete";
            return (
              <Panel
                key={card.person_id}
                hoverable
                role="button"
                tabIndex={0}
                onClick={open}
                onKeyDown={activateOnKey(open)}
                data-profile-row={card.person_id}
                className="flex items-center gap-4"
              >
                <div className="min-w-0 flex-1">
                  <div className="truncate font-semibold">{card.person_name}</div>
                  <div className="text-sm text-text-secondary">
                    {card.last_sync_success_at ? "Synced before" : "Not synced yet"}
                  </div>
                </div>
                <div className="flex items-center gap-1" onClick={(event) => event.stopPropagation()}>
                  <button
                    type="button"
                    title="Edit"
                    aria-label="Edit"
                    className={iconButton}
                    onClick={() => navigate({ screen: "profile", personId: card.person_id })}
                  >
                    <PencilSquareIcon className="size-5" aria-hidden="true" />
                  </button>
                  <button
                    type="button"
                    title={kind === "archive" ? "Archive" : "Delete"}
                    aria-label={kind === "archive" ? "Archive" : "Delete"}
                    className={iconButton}
                    disabled={busy}
                    onClick={() => setRemoval({ kind, card })}
                  >
                    {kind === "archive" ? (
                      <ArchiveBoxIcon className="size-5" aria-hidden="true" />
                    ) : (
                      <TrashIcon className="size-5" aria-hidden="true" />
                    )}
                  </button>
                </div>
              </Panel>
            );
          })}
        </div>
      )}
      <ConfirmDialog
        open={removal !== null}
        title={removal ? shown.title(removal.card.person_name) : ""}
        description={shown.description}
        confirmLabel={shown.confirmLabel}
        variant={shown.variant}
        loading={busy}
        onConfirm={confirmRemoval}
        onClose={() => {
          if (!busy) setRemoval(null);
        }}
      />
      <CreateProfileDialog open={creating} onClose={() => setCreating(false)} onDataChanged={onDataChanged} />
    </>
  );
}
