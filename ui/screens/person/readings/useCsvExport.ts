import { useCallback, useRef, useState } from "react";
import { exportReadingsCsv, saveReadingsCsv } from "../../../app/core/commands";
import { toast } from "../../../app/toast";
import { downloadFile } from "../../../app/downloadFile";
import { isNoSaveDialog } from "../../../app/noSaveDialog";
import { useFailure } from "../../../app/useFailure";
import { reportFileName } from "../../../report/reportLayout";

/**
 * The person view's "Export CSV": every reading of the period, with its source and note, through
 * the system's save dialog; where the core has no dialog (the dev server), the browser downloads it.
 * A failed save says why, never that the file was saved.
 */
export function useCsvExport(personId: number, personName: string, days: number) {
  const [exporting, setExporting] = useState(false);
  const running = useRef(false);
  const failed = useFailure();

  const exportCsv = useCallback(async () => {
    if (running.current) return;
    running.current = true;
    setExporting(true);
    try {
      const text = await exportReadingsCsv(personId, days);
      // The file holds the period chosen on screen only, so its name and the toast say which.
      const fileName = reportFileName(personName, new Date(), "csv", days);
      const what = `CSV of the last ${days} days`;
      let result;
      try {
        result = await saveReadingsCsv(fileName, text);
      } catch (failure) {
        if (!isNoSaveDialog(failure)) throw failure;
        downloadFile(new TextEncoder().encode(text), fileName, "text/csv");
        toast.success(`${what} downloaded.`);
        return;
      }
      if (!result.saved) toast.plain("CSV export canceled.");
      else toast.success(result.path ? `${what} saved to ${result.path}` : `${what} saved.`);
    } catch (failure) {
      failed.toast(failure);
    } finally {
      running.current = false;
      setExporting(false);
    }
  }, [personId, personName, days, failed]);

  return { exporting, exportCsv };
}
