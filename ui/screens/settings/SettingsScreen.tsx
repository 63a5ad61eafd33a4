import { useEffect, useState } from "react";
import { hasNativeFileDialogs } from "../../app/bridge/webkitTransport";
import { Button } from "../../app/components/Button";
import { ConfirmDialog } from "../../app/components/ConfirmDialog";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { appVersion, checkForUpdates, installUpdate, resetLocalData } from "../../app/core/commands";
import type { UpdateCheckResult } from "../../app/core/records";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";
import { carryOverReload, resetOutcome, type ReloadOutcome } from "../../app/reloadOutcome";
import { toast } from "../../app/toast";
import { updateDismissedVersionKey } from "../../app/updateNotice";
import { useFailure } from "../../app/useFailure";
import { useLatestCall } from "../../app/useLatestCall";
import { BackupPanel } from "./BackupPanel";
import { DiagnosticsPanel } from "./DiagnosticsPanel";

/** How long the reset's or the restore's toast stays readable before the page starts afresh. */
export const reloadDelayMs = 300;

interface UpdateOffer {
  version: string;
  notes: string | null;
}

function offerOf(result: UpdateCheckResult): UpdateOffer | null {
  return result.available && result.version ? { version: result.version, notes: result.body } : null;
}

interface SettingsScreenProps {
  /** Starts the page afresh; the default reloads the whole page. */
  reloadPage?: () => void;
  /** Whether the core asks for files with the platform's dialogs; the default asks the bridge. */
  nativeDialogs?: boolean;
}

export function SettingsScreen({
  reloadPage = () => window.location.reload(),
  nativeDialogs = hasNativeFileDialogs(),
}: SettingsScreenProps) {
  const { thisMachine } = usePlatformTexts();
  const [version, setVersion] = useState<string | null>(null);
  const [offer, setOffer] = useState<UpdateOffer | null>(null);
  const [installed, setInstalled] = useState(false);
  const [checking, setChecking] = useState(false);
  const [installing, setInstalling] = useState(false);
  const [resetting, setResetting] = useState(false);
  const [confirmingReset, setConfirmingReset] = useState(false);

  const failure = useFailure();
  const versionCall = useLatestCall();
  // The automatic check and the manual one are separate calls: each answer counts on its own.
  const autoCheckCall = useLatestCall();
  const manualCheckCall = useLatestCall();

  useEffect(() => {
    const ignore = () => undefined;
    void versionCall(appVersion, { done: setVersion, failed: ignore });
    void autoCheckCall(checkForUpdates, {
      done: (result) => {
        const found = offerOf(result);
        if (!found) return;
        setOffer(found);
        // The user has now seen this version offered; the start-up notice need not repeat it.
        localStorage.setItem(updateDismissedVersionKey, found.version);
      },
      failed: ignore,
    });
  }, [versionCall, autoCheckCall]);

  const check = async () => {
    setChecking(true);
    setOffer(null);
    try {
      await manualCheckCall(checkForUpdates, {
        done: (result) => {
          const found = offerOf(result);
          if (found) setOffer(found);
          else toast.info("You're on the latest version.");
        },
        failed: (reason) => failure.toast(reason),
      });
    } finally {
      setChecking(false);
    }
  };

  const install = async () => {
    setInstalling(true);
    try {
      const answer = await installUpdate();
      setInstalled(true);
      setOffer(null);
      // Installed, but a step after the switch failed: the core's text says which.
      if (answer.startsWith("Update installed, but")) toast.info(answer);
      else toast.success("Update installed. Restart Moravelle to apply.");
    } catch (reason) {
      failure.toast(reason);
    } finally {
      setInstalling(false);
    }
  };

  const restart = (message: string, outcome: ReloadOutcome) => {
    toast.success(message);
    carryOverReload(outcome);
    setTimeout(reloadPage, reloadDelayMs);
  };

  const reset = async () => {
    setResetting(true);
    let result;
    try {
      result = await resetLocalData();
    } catch (reason) {
      failure.toast(reason);
      setResetting(false);
      setConfirmingReset(false);
      return;
    }
    // Stays busy until the reload: the page starts again on the empty store.
    restart("Local data cleared. Restarting Moravelle...", resetOutcome(result));
  };

  return (
    <>
      <PageHeader title="Settings" subtitle="Updates, backups and troubleshooting" />
      <div className="space-y-4">
        <Panel className="space-y-3">
          <div>
            <h2 className="text-base font-semibold">Updates</h2>
            <p className="text-sm text-text-secondary">{version ? `Current version: ${version}` : "Moravelle"}</p>
          </div>
          {installed ? (
            <div className="rounded-block border border-green-200 bg-green-50 px-3 py-2 text-sm text-green-800">
              Update installed. Restart Moravelle to apply.
            </div>
          ) : offer ? (
            <div className="space-y-2 rounded-block border border-primary-200 bg-primary-50 px-3 py-3">
              <p className="text-sm font-medium">Version {offer.version} is available</p>
              {offer.notes && <p className="text-sm whitespace-pre-line text-text-secondary">{offer.notes}</p>}
              <Button size="sm" onClick={() => void install()} loading={installing}>
                Update now
              </Button>
            </div>
          ) : (
            <Button size="sm" variant="secondary" onClick={() => void check()} loading={checking}>
              Check for updates
            </Button>
          )}
        </Panel>
        <Panel className="space-y-3">
          <BackupPanel nativeDialogs={nativeDialogs} restart={restart} />
        </Panel>
        <DiagnosticsPanel />
        <Panel className="space-y-3">
          <div>
            <h2 className="text-base font-semibold">Reset local data</h2>
            <p className="text-sm text-text-secondary">
              Use this only for support/testing. It removes every profile, device and reading stored on {thisMachine};
              Moravelle first keeps a copy in its backups folder.
            </p>
          </div>
          <Button size="sm" variant="danger" onClick={() => setConfirmingReset(true)} loading={resetting}>
            Reset local data
          </Button>
        </Panel>
      </div>
      <ConfirmDialog
        open={confirmingReset}
        title="Reset local data?"
        description={`Every profile, device and reading stored on ${thisMachine} will be deleted. Moravelle first keeps a copy in its backups folder, so "Restore from backup…" can bring it back.`}
        confirmLabel="Reset local data"
        variant="danger"
        loading={resetting}
        onConfirm={() => void reset()}
        onClose={() => !resetting && setConfirmingReset(false)}
      />
    </>
  );
}
