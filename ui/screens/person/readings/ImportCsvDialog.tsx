import { useEffect, useState } from "react";
import { Button } from "../../../app/components/Button";
import { DialogFrame } from "../../../app/components/DialogFrame";
import { Notice } from "../../../app/components/Notice";
import { importReadingsCsv } from "../../../app/core/commands";
import type { ImportPreview } from "../../../app/core/records";
import { errorMessage, failureText } from "../../../app/errorMessage";
import { formatCount, formatDateTime } from "../../../app/format";
import { toast } from "../../../app/toast";

export interface ChosenFile {
  name: string;
  text: string;
}

interface ImportCsvDialogProps {
  personId: number;
  /** Whose readings the file's join, named in the dialog. */
  personName: string;
  file: ChosenFile;
  onClose: () => void;
  onImported: () => Promise<void>;
}

/**
 * What importing the file would do, before anything is stored: the new readings, the duplicates
 * and every rejected line. The new readings are stored together, and only when no line is rejected.
 */
export function ImportCsvDialog({ personId, personName, file, onClose, onImported }: ImportCsvDialogProps) {
  const [preview, setPreview] = useState<ImportPreview | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [importing, setImporting] = useState(false);

  useEffect(() => {
    let current = true;
    importReadingsCsv(personId, file.text, false).then(
      (answer) => current && setPreview(answer),
      (failure: unknown) => current && setError(errorMessage(failureText(failure))),
    );
    return () => {
      current = false;
    };
  }, [personId, file]);

  const importable = preview !== null && preview.rejected.length === 0 && preview.new > 0;
  const commit = async () => {
    if (!importable || importing) return;
    setImporting(true);
    try {
      const done = await importReadingsCsv(personId, file.text, true);
      await onImported();
      toast.success(`Imported ${formatCount(done.new, "reading", "readings")}.`);
      onClose();
    } catch (failure) {
      setError(errorMessage(failureText(failure)));
    } finally {
      setImporting(false);
    }
  };

  return (
    <DialogFrame
      open
      onClose={() => {
        if (!importing) onClose();
      }}
      title={`Import readings for ${personName}`}
      actions={
        <>
          <Button variant="ghost" onClick={onClose} disabled={importing}>
            Cancel
          </Button>
          <Button onClick={() => void commit()} loading={importing} disabled={!importable}>
            {preview && preview.new > 0 ? `Import ${formatCount(preview.new, "reading", "readings")}` : "Import"}
          </Button>
        </>
      }
    >
      <p className="break-all">From {file.name}</p>
      <div className="mt-4 space-y-3" aria-live="polite">
        {error && <Notice variant="error">{error}</Notice>}
        {!preview && !error && <p>Checking the file...</p>}
        {preview && <PreviewSummary preview={preview} />}
      </div>
    </DialogFrame>
  );
}

function PreviewSummary({ preview }: { preview: ImportPreview }) {
  const rejected = preview.rejected.length;
  return (
    <>
      <ul className="space-y-1 text-text-primary">
        <li>{formatCount(preview.new, "new reading", "new readings")}</li>
        {preview.duplicates > 0 && (
          <li>{formatCount(preview.duplicates, "duplicate", "duplicates")} already stored, skipped</li>
        )}
        {rejected > 0 && <li>{formatCount(rejected, "rejected line", "rejected lines")}</li>}
      </ul>
      {preview.readings.length > 0 && (
        <ul
          aria-label="New readings"
          tabIndex={0}
          className="max-h-40 space-y-1 overflow-y-auto rounded-md border border-border-light p-2 text-xs"
        >
          {preview.readings.map((reading) => (
            <li key={reading.line}>
              {formatDateTime(reading.taken_at)}: {reading.systolic}/{reading.diastolic}, pulse {reading.pulse}
              {reading.note && <span className="text-text-secondary"> – {reading.note}</span>}
            </li>
          ))}
        </ul>
      )}
      {rejected > 0 && (
        <>
          <ul
            aria-label="Rejected lines"
            tabIndex={0}
            className="max-h-40 space-y-1 overflow-y-auto rounded-md border border-border-light p-2 text-xs"
          >
            {preview.rejected.map(({ line, reason }) => (
              <li key={line}>
                <span className="font-semibold">Line {line}:</span> {reason}
              </li>
            ))}
          </ul>
          <p>Nothing is imported while a line is rejected. Correct the file and import it again.</p>
        </>
      )}
      {rejected === 0 && preview.new === 0 && <p>There is nothing new to import.</p>}
    </>
  );
}
