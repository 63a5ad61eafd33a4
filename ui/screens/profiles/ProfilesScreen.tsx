import { useState } from "react";
import { ArchiveBoxIcon, PencilSquareIcon, TrashIcon } from "@heroicons/react/24/outline";
import { Button } from "../../app/components/Button";
import { ConfirmDialog } from "../../app/components/ConfirmDialog";
import { EmptyState } from "../../app/components/EmptyState";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { archiveProfile, deleteProfile } from "../../app/core/commands";
import type { ActionResult, HomeCard } from "../../app/core/records";
import { formatCount } from "../../app/format";
import { useNavigation } from "../../app/navigation/useNavigation";
import { toast } from "../../app/toast";
import { useFailure } from "../../app/useFailure";
import { CreateProfileDialog } from "./CreateProfileDialog";

interface ProfilesScreenProps {
  cards: readonly HomeCard[];
  onDataChanged: () => Promise<void>;
}

type Removal = { kind: "archive" | "delete"; card: HomeCard };
// The dialog keeps showing the last removal while it fades out after closing.
type RemovalDialog = { removal: Removal; open: boolean };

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
  const [dialog, setDialog] = useState<RemovalDialog | null>(null);
  const [busy, setBusy] = useState(false);
  const failure = useFailure();

  const closeDialog = () => setDialog((shown) => shown && { ...shown, open: false });
  const confirmRemoval = async () => {
    if (!dialog?.open || busy) return;
    const { kind, card } = dialog.removal;
    setBusy(true);
    try {
      const result = await removals[kind].run(card.person_id);
      await onDataChanged();
      toast.success(result.message);
      closeDialog();
    } catch (reason) {
      failure.toast(reason);
    } finally {
      setBusy(false);
    }
  };

  const shown = removals[dialog?.removal.kind ?? "archive"];
  const count = cards.length;
  return (
    <>
      <PageHeader
        title="Profiles"
        subtitle={formatCount(count, "active profile", "active profiles")}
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
                data-profile-row={card.person_id}
                className="relative flex items-center gap-4"
              >
                {/* Its overlay makes the whole block the button; the icon buttons sit above it, not inside. */}
                <button
                  type="button"
                  onClick={open}
                  className="min-w-0 flex-1 text-left after:absolute after:inset-0 after:rounded-block focus-visible:outline-none focus-visible:after:outline-2 focus-visible:after:outline-primary-600"
                >
                  <span className="block truncate font-semibold">{card.person_name}</span>
                  <span className="block text-sm text-text-secondary">
                    {card.last_sync_success_at ? "Synced before" : "Not synced yet"}
                  </span>
                </button>
                <div className="relative flex items-center gap-1">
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
                    onClick={() => setDialog({ removal: { kind, card }, open: true })}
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
        open={dialog?.open ?? false}
        title={dialog ? shown.title(dialog.removal.card.person_name) : ""}
        description={shown.description}
        confirmLabel={shown.confirmLabel}
        variant={shown.variant}
        loading={busy}
        onConfirm={confirmRemoval}
        onClose={() => {
          if (!busy) closeDialog();
        }}
      />
      <CreateProfileDialog
        open={creating}
        people={cards}
        onClose={() => setCreating(false)}
        onDataChanged={onDataChanged}
      />
    </>
  );
}
