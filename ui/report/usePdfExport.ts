import { useCallback, useRef, useState, type RefObject } from "react";
import type { PersonReading } from "../app/core/records";
import { toast } from "../app/toast";
import type { ReportOutcome } from "./exportReport";

function announce(outcome: ReportOutcome) {
  switch (outcome.kind) {
    case "saved":
      toast.success(outcome.path ? `PDF saved to ${outcome.path}` : "PDF saved.");
      return;
    case "canceled":
      toast.plain("PDF export canceled.");
      return;
    case "downloaded":
      toast.success("PDF downloaded.");
  }
}

/**
 * The person view's "Export PDF": one report at a time, none without readings. The PDF writer
 * and the page capture load with the first report, not with the page.
 */
export function usePdfExport(
  personId: number,
  personName: string,
  readings: readonly PersonReading[],
  chartBlock: RefObject<HTMLElement | null>,
) {
  const [exporting, setExporting] = useState(false);
  const running = useRef(false);

  const exportPdf = useCallback(async () => {
    if (running.current || readings.length === 0) return;
    const now = new Date();
    running.current = true;
    setExporting(true);
    try {
      const { exportReport } = await import("./exportReport");
      announce(await exportReport({ personId, personName, readings, chartBlock: chartBlock.current, now }));
    } catch {
      toast.error("Could not export PDF.");
    } finally {
      running.current = false;
      setExporting(false);
    }
  }, [personId, personName, readings, chartBlock]);

  return { exporting, exportPdf };
}
