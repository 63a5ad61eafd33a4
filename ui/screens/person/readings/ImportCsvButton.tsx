import { useRef, useState } from "react";
import { Button } from "../../../app/components/Button";
import { hasNativeFileDialogs } from "../../../app/bridge/webkitTransport";
import { openReadingsCsv } from "../../../app/core/commands";
import { errorMessage, failureText } from "../../../app/errorMessage";
import { toast } from "../../../app/toast";
import { ImportCsvDialog, type ChosenFile } from "./ImportCsvDialog";

interface ImportCsvButtonProps {
  personId: number;
  personName: string;
  onImported: () => Promise<void>;
}

/**
 * "Import CSV": the application's window chooses the file with the system's open dialog; in a
 * browser on the dev server, the browser's own file input hands over the file's text.
 */
export function ImportCsvButton({ personId, personName, onImported }: ImportCsvButtonProps) {
  const [file, setFile] = useState<ChosenFile | null>(null);
  const [opening, setOpening] = useState(false);
  const input = useRef<HTMLInputElement>(null);

  const choose = async () => {
    if (!hasNativeFileDialogs()) {
      input.current?.click();
      return;
    }
    setOpening(true);
    try {
      const opened = await openReadingsCsv();
      if (opened) setFile({ name: opened.path, text: opened.text });
    } catch (failure) {
      toast.error(errorMessage(failureText(failure)));
    } finally {
      setOpening(false);
    }
  };

  return (
    <>
      <Button size="sm" variant="secondary" onClick={() => void choose()} loading={opening}>
        Import CSV
      </Button>
      <input
        ref={input}
        type="file"
        accept=".csv,text/csv"
        hidden
        aria-label="CSV file to import"
        onChange={(event) => {
          const chosen = event.target.files?.[0];
          event.target.value = "";
          if (chosen) void chosen.text().then((text) => setFile({ name: chosen.name, text }));
        }}
      />
      {file && (
        <ImportCsvDialog
          personId={personId}
          personName={personName}
          file={file}
          onClose={() => setFile(null)}
          onImported={onImported}
        />
      )}
    </>
  );
}
