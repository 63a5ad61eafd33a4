import { useEffect, useId, useState } from "react";
import { Button } from "../../app/components/Button";
import { DialogFrame } from "../../app/components/DialogFrame";
import { FormField, inputClass } from "../../app/components/FormField";
import { automaticBackupStatus, backupStore, restoreStore } from "../../app/core/commands";
import type { AutomaticBackupStatus } from "../../app/core/records";
import { errorMessage, failureText } from "../../app/errorMessage";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";
import { formatDate } from "../../app/format";
import { restoredOutcome, type ReloadOutcome } from "../../app/reloadOutcome";
import { toast } from "../../app/toast";
import { useLatestCall } from "../../app/useLatestCall";
import { useRestoreProgress } from "./useRestoreProgress";

interface BackupPanelProps {
  /** In the window the core asks for the file with the platform's dialogs; the dev server has none and takes a path. */
  nativeDialogs: boolean;
  /** Shows `message` and starts the page afresh on the restored store, which then shows `outcome`. */
  restart: (message: string, outcome: ReloadOutcome) => void;
}

type Step = "backup" | "restore";

/** The line under the card's description: the last automatic backup, or why the last try failed. */
function AutomaticBackupLine({ status }: { status: AutomaticBackupStatus | null }) {
  if (status?.failed_on && status.failure)
    return (
      <p role="status" className="text-sm text-danger">
        The automatic backup of {formatDate(status.failed_on)} failed: {status.failure}. Moravelle tries again tomorrow.
      </p>
    );
  if (status?.last_made_on)
    return <p className="text-sm text-text-secondary">Last automatic backup: {formatDate(status.last_made_on)}.</p>;
  return null;
}

/** Settings' backup card: a copy of the whole store to a file, and the store replaced by such a copy. */
export function BackupPanel({ nativeDialogs, restart }: BackupPanelProps) {
  const { thisMachine } = usePlatformTexts();
  const [dialog, setDialog] = useState<Step | null>(null);
  const [busy, setBusy] = useState<Step | null>(null);
  const [path, setPath] = useState("");
  const pathId = useId();
  const givenPath = nativeDialogs ? undefined : path.trim();
  const [automatic, setAutomatic] = useState<AutomaticBackupStatus | null>(null);
  const statusCall = useLatestCall();
  const restored = useRestoreProgress(busy === "restore");

  // Not knowing shows nothing: the card's buttons work either way.
  useEffect(() => {
    void statusCall(automaticBackupStatus, { done: setAutomatic, failed: () => {} });
  }, [statusCall]);

  const backUp = async () => {
    setBusy("backup");
    try {
      const result = await backupStore(givenPath);
      setDialog(null);
      if (result.saved) toast.success(result.path ? `Backup saved to ${result.path}` : "Backup saved.");
      else toast.plain("Backup canceled.");
    } catch (failure) {
      toast.error(errorMessage(failureText(failure), { family: "file" }));
    } finally {
      setBusy(null);
    }
  };

  // A failure keeps the dialog open, so that another file can be chosen.
  const restore = async () => {
    setBusy("restore");
    try {
      const result = await restoreStore(givenPath);
      if (result.restored) {
        // Stays busy until the reload.
        restart("Backup restored. Restarting Moravelle...", restoredOutcome(result));
        return;
      }
      setDialog(null);
      toast.plain("Restore canceled.");
    } catch (failure) {
      toast.error(errorMessage(failureText(failure), { family: "file" }));
    }
    setBusy(null);
  };

  const close = () => {
    if (!busy) setDialog(null);
  };
  const pathMissing = !nativeDialogs && path.trim() === "";
  const pathField = nativeDialogs ? null : (
    <FormField label="File path" htmlFor={pathId} className="mt-4">
      <input
        id={pathId}
        autoFocus
        value={path}
        onChange={(event) => setPath(event.target.value)}
        placeholder="/home/you/moravelle-backup.sqlite"
        className={inputClass}
      />
    </FormField>
  );

  return (
    <>
      <div>
        <h2 className="text-base font-semibold">Backups</h2>
        <p className="text-sm text-text-secondary">
          Save every profile, device and reading to a file, and restore it here or on another computer. Moravelle also
          backs up its data by itself once a day and keeps the last seven of these copies.
        </p>
        <AutomaticBackupLine status={automatic} />
      </div>
      <div className="flex flex-wrap gap-2">
        <Button
          size="sm"
          variant="secondary"
          onClick={() => (nativeDialogs ? void backUp() : setDialog("backup"))}
          loading={busy === "backup" && nativeDialogs}
        >
          Back up…
        </Button>
        <Button size="sm" variant="secondary" onClick={() => setDialog("restore")}>
          Restore from backup…
        </Button>
      </div>
      <DialogFrame
        open={dialog === "backup"}
        onClose={close}
        title="Back up"
        actions={
          <>
            <Button variant="ghost" onClick={close} disabled={busy !== null}>
              Cancel
            </Button>
            <Button onClick={() => void backUp()} loading={busy === "backup"} disabled={pathMissing}>
              Back up
            </Button>
          </>
        }
      >
        <p>Enter the full path of the file to write. The dev server has no file dialog.</p>
        {pathField}
      </DialogFrame>
      <DialogFrame
        open={dialog === "restore"}
        onClose={close}
        title="Restore from backup?"
        actions={
          <>
            <Button variant="ghost" onClick={close} disabled={busy !== null}>
              Cancel
            </Button>
            <Button onClick={() => void restore()} loading={busy === "restore"} disabled={pathMissing}>
              {nativeDialogs ? "Choose backup…" : "Restore"}
            </Button>
          </>
        }
      >
        <p>
          Every profile, device and reading stored on {thisMachine} will be replaced by the backup you choose. Moravelle
          first keeps a copy of the current data in its backups folder.
        </p>
        {pathField}
        {restored !== null && (
          <p role="status" className="mt-3 text-sm text-text-secondary">
            Restoring… {restored}%
          </p>
        )}
      </DialogFrame>
    </>
  );
}
