import { useState } from "react";
import { Button } from "../../app/components/Button";
import { DialogFrame } from "../../app/components/DialogFrame";
import { Panel } from "../../app/components/Panel";
import { diagnosticsContents } from "../../app/core/commands";
import type { DiagnosticsContents } from "../../app/core/records";
import { errorMessage, failureText } from "../../app/errorMessage";
import { toast } from "../../app/toast";
import { useLatestCall } from "../../app/useLatestCall";
import { saveDiagnosticsFile, type DiagnosticsOutcome } from "./saveDiagnosticsFile";

function announce(outcome: DiagnosticsOutcome) {
  switch (outcome.kind) {
    case "saved":
      toast.success(outcome.path ? `Diagnostics saved to ${outcome.path}` : "Diagnostics saved.");
      return;
    case "canceled":
      toast.plain("Saving diagnostics canceled.");
      return;
    case "downloaded":
      toast.success(`Diagnostics downloaded as ${outcome.fileName}.`);
  }
}

/** The settings card that saves a diagnostics file, after listing what the file will hold. */
export function DiagnosticsPanel() {
  const [open, setOpen] = useState(false);
  const [contents, setContents] = useState<DiagnosticsContents | null>(null);
  const [listFailure, setListFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const contentsCall = useLatestCall();

  const openDialog = () => {
    setContents(null);
    setListFailure(null);
    setOpen(true);
    void contentsCall(diagnosticsContents, {
      done: setContents,
      failed: (failure) => setListFailure(errorMessage(failureText(failure))),
    });
  };
  const close = () => !saving && setOpen(false);

  const save = async () => {
    setSaving(true);
    try {
      announce(await saveDiagnosticsFile());
      setOpen(false);
    } catch (failure) {
      toast.error(errorMessage(failureText(failure), { family: "file" }));
    } finally {
      setSaving(false);
    }
  };

  return (
    <>
      <Panel className="space-y-3">
        <div>
          <h2 className="text-base font-semibold">Diagnostics</h2>
          <p className="text-sm text-text-secondary">
            If a monitor misbehaves, save a diagnostics file and send it to support. It shows what happened between
            Moravelle and your monitors, without your readings.
          </p>
        </div>
        <Button size="sm" variant="secondary" onClick={openDialog}>
          Save diagnostics…
        </Button>
      </Panel>
      <DialogFrame
        open={open}
        onClose={close}
        title="Save diagnostics"
        actions={
          <>
            <Button variant="ghost" onClick={close} disabled={saving}>
              Cancel
            </Button>
            <Button onClick={() => void save()} loading={saving} disabled={!contents}>
              Save…
            </Button>
          </>
        }
      >
        {contents ? (
          <div className="space-y-3">
            <p>The file will hold:</p>
            <ul aria-label="Files in the diagnostics archive" className="space-y-2">
              {contents.files.map((file) => (
                <li key={file.name}>
                  <span className="font-mono text-text-primary">{file.name}</span>
                  <span className="block">{file.description}</span>
                </li>
              ))}
            </ul>
            <p className="font-medium text-text-primary">{contents.not_included}</p>
          </div>
        ) : listFailure ? (
          <p role="alert">{listFailure}</p>
        ) : (
          <p>Listing what the file will hold…</p>
        )}
      </DialogFrame>
    </>
  );
}
