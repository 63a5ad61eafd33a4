import { jsPDF } from "jspdf";
import { getHomeBpSummary, getMedicationChanges, listMedications, savePdfReport } from "../app/core/commands";
import { isCalendarDate } from "../app/calendarDate";
import type { PersonReading } from "../app/core/records";
import { downloadFile } from "../app/downloadFile";
import { isNoSaveDialog } from "../app/noSaveDialog";
import { captureChart, waitForDrawnChart } from "./captureChart";
import { drawReport } from "./drawReport";
import { oldestFirst, reportFileName } from "./reportLayout";

export type ReportOutcome =
  { kind: "saved"; path: string | null } | { kind: "canceled" } | { kind: "downloaded"; fileName: string };

export interface ReportRequest {
  personId: number;
  personName: string;
  readings: readonly PersonReading[];
  /** The person view's chart block while it still shows these readings; null once it shows something else. */
  chartBlock: () => HTMLElement | null;
  now: Date;
  /** How long to wait for a chart that is still loading. */
  chartWaitMs?: number;
  /** The last day of the home-measurement week the person view shows; its newest reading's week without it. */
  weekEnd?: string;
}

/** Builds the report as PDF bytes. */
export async function buildReport({
  personId,
  personName,
  readings,
  chartBlock,
  now,
  chartWaitMs = 5000,
  weekEnd,
}: ReportRequest) {
  // The week the view shows (else that of the report's newest reading), and the changes from its oldest
  // reading, read as stored like every date; a date the calendar does not have bounds neither.
  const dates = oldestFirst(readings)
    .map((reading) => reading.taken_at.slice(0, 10))
    .filter(isCalendarDate);
  const [homeBp, periods, changes] = await Promise.all([
    getHomeBpSummary(personId, weekEnd ?? dates.at(-1)),
    listMedications(personId),
    getMedicationChanges(personId, dates[0]),
  ]);
  const block = chartBlock();
  const drawn = block !== null && (await waitForDrawnChart(block, chartWaitMs));
  // The view may have moved to another person or range meanwhile: that chart is not this report's.
  const chart = drawn && chartBlock() === block ? await captureChart(block) : null;
  // Compressed: the bytes cross the command bridge as a list of numbers.
  const doc = new jsPDF({ unit: "pt", format: "letter", orientation: "portrait", compress: true });
  drawReport(doc, { personName, readings, now, chart, homeBp, medications: { periods, changes } });
  return new Uint8Array(doc.output("arraybuffer"));
}

/**
 * Makes the report and hands it to the core's save dialog; where the core has no dialog (the dev
 * server), the web view downloads it instead. Rejects when the report cannot be made or written.
 */
export async function exportReport(request: ReportRequest): Promise<ReportOutcome> {
  const bytes = await buildReport(request);
  const fileName = reportFileName(request.personName, request.now);
  let result;
  try {
    result = await savePdfReport(fileName, Array.from(bytes));
  } catch (failure) {
    if (!isNoSaveDialog(failure)) throw failure;
    downloadFile(bytes, fileName, "application/pdf");
    return { kind: "downloaded", fileName };
  }
  return result.saved ? { kind: "saved", path: result.path } : { kind: "canceled" };
}
