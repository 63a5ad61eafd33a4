import type { PersonReading } from "../app/core/records";
import { formatDate, formatDateTime, localIsoDate, roundedMean } from "../app/format";
import { measuredPulses, pulseMean } from "../app/pulse";

// US Letter in points; every position is measured from the top-left corner, text at its baseline.
export const pageSize = { width: 612, height: 792 } as const;

export const chartArea = { left: 40, top: 188, width: 532, placeholderHeight: 170 } as const;

export const tableGeometry = {
  left: 40,
  width: 532,
  headerBand: 27,
  rowHeight: 26,
  bottomMargin: 40,
  minBoxHeight: 53,
  gapAfterChart: 24,
  continuationTop: 40,
  /** A reading's note runs in lines of this height under its row, as wide as the table's text. */
  noteLineHeight: 12,
  noteWidth: 496,
} as const;

/** The person's name as it appears in the file name. */
export function reportSlug(name: string): string {
  const slug = name
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-/, "")
    .replace(/-$/, "");
  return slug === "" ? "profile" : slug;
}

/** The name suggested for a file of the person's readings: the report, or the CSV export. */
export function reportFileName(
  personName: string,
  now: Date,
  extension: "pdf" | "csv" = "pdf",
  periodDays?: number,
): string {
  const period = periodDays === undefined ? "" : `-last-${periodDays}-days`;
  return `moravelle-${reportSlug(personName)}-readings${period}-${localIsoDate(now)}.${extension}`;
}

/** A copy of the readings, oldest first. */
export function oldestFirst(readings: readonly PersonReading[]): PersonReading[] {
  return readings.toSorted((a, b) => (a.taken_at < b.taken_at ? -1 : a.taken_at > b.taken_at ? 1 : 0));
}

/** The dates of the oldest and the newest reading, e.g. "Mar 5, 2025 - Mar 12, 2025". */
export function rangeText(oldestFirstReadings: readonly PersonReading[]): string {
  const first = oldestFirstReadings[0];
  const last = oldestFirstReadings.at(-1);
  if (!first || !last) return "";
  return `${formatDate(first.taken_at)} - ${formatDate(last.taken_at)}`;
}

/** The summary under the header: each text with its baseline. */
export function summaryLines(personName: string, readings: readonly PersonReading[], now: Date) {
  const sorted = oldestFirst(readings);
  const mean = (pick: (r: PersonReading) => number) => roundedMean(sorted.map(pick));
  const pulses = measuredPulses(sorted);
  const pulse = pulseMean(pulses.length > 0 ? roundedMean(pulses) : null, pulses.length, sorted.length, String, " bpm");
  return [
    { text: `Profile: ${personName}`, y: 70 },
    { text: `Range: ${rangeText(sorted)}`, y: 86 },
    { text: `Generated: ${formatDateTime(now)}`, y: 102 },
    { text: `Average BP: ${mean((r) => r.systolic)} / ${mean((r) => r.diastolic)}`, y: 126 },
    { text: `Average Pulse: ${pulse}`, y: 142 },
    { text: `Total readings: ${readings.length}`, y: 158 },
  ];
}

/** A row's height: the reading's line, and its note's lines under it. */
export function rowHeight(noteLines: number): number {
  return tableGeometry.rowHeight + tableGeometry.noteLineHeight * noteLines;
}

/**
 * One page's share of the table: where its box starts, which rows (counted over the whole report) it holds and
 * how high they are together.
 */
export interface TablePart {
  top: number;
  first: number;
  count: number;
  rowsHeight: number;
}

/** Splits rows of the given heights over pages; the first part starts under a chart `chartHeight` high. */
export function tableParts(rowHeights: readonly number[], chartHeight: number): TablePart[] {
  const t = tableGeometry;
  const parts: TablePart[] = [];
  let top = chartArea.top + chartHeight + t.gapAfterChart;
  let first = 0;
  while (first < rowHeights.length) {
    const room = pageSize.height - t.bottomMargin - top - t.headerBand;
    // A chart that leaves no room still gets one row beside it, so the loop always advances.
    let count = 1;
    let rowsHeight = rowHeights[first]!;
    while (first + count < rowHeights.length && rowsHeight + rowHeights[first + count]! <= room) {
      rowsHeight += rowHeights[first + count]!;
      count++;
    }
    parts.push({ top, first, count, rowsHeight });
    first += count;
    top = t.continuationTop;
  }
  return parts;
}

export function tableBoxHeight(rowsHeight: number): number {
  return Math.max(tableGeometry.minBoxHeight, tableGeometry.headerBand + rowsHeight);
}

/** The zebra band follows the row's place in the whole report, so it carries on across pages. */
export function isBandedRow(reportIndex: number): boolean {
  return reportIndex % 2 === 1;
}

/** Where a block `height` high goes under what ends at `bottom`: `gap` below it when it fits on that page, otherwise at the top of a new page. */
export function placeBelow(bottom: number, height: number, gap: number): { top: number; newPage: boolean } {
  const top = bottom + gap;
  if (top + height <= pageSize.height - tableGeometry.bottomMargin) return { top, newPage: false };
  return { top: tableGeometry.continuationTop, newPage: true };
}
