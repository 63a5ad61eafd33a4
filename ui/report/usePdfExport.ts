import { useCallback, useRef, useState, type RefObject } from "react";
import type { PersonReading } from "../app/core/records";
import { toast } from "../app/toast";
import { useFailure } from "../app/useFailure";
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
 * The person view's "Export PDF": one report at a time per person, none without readings. Each
 * running export belongs to its person, so showing someone else meanwhile leaves their button
 * free. The PDF writer and the page capture load with the first report, not with the page.
 */
export function usePdfExport(
  personId: number,
  personName: string,
  readings: readonly PersonReading[],
  chartBlock: RefObject<HTMLElement | null>,
  /** The last day of the home-measurement week on screen, which the report shows too. */
  weekEnd?: string,
) {
  const [exportingIds, setExportingIds] = useState<ReadonlySet<number>>(new Set());
  // Read and written at once, so that a second click before the first has shown starts nothing.
  const running = useRef(new Set<number>());
  const failed = useFailure();

  const exportPdf = useCallback(async () => {
    if (running.current.has(personId) || readings.length === 0) return;
    const now = new Date();
    // What the block shows is named by its `data-chart-of`; the picture is taken only while that holds.
    const block = chartBlock.current;
    const shown = block?.dataset.chartOf;
    const stillShown = () => (block && block.dataset.chartOf === shown ? block : null);
    running.current.add(personId);
    setExportingIds((ids) => new Set(ids).add(personId));
    try {
      const { exportReport } = await import("./exportReport");
      announce(await exportReport({ personId, personName, readings, chartBlock: stillShown, now, weekEnd }));
    } catch (failure) {
      failed.toast(failure);
    } finally {
      running.current.delete(personId);
      setExportingIds((ids) => {
        const rest = new Set(ids);
        rest.delete(personId);
        return rest;
      });
    }
  }, [personId, personName, readings, chartBlock, weekEnd, failed]);

  return { exporting: exportingIds.has(personId), exportPdf };
}
