import type { Medication, MedicationChange } from "../app/core/records";
import {
  beforeAfterText,
  datedChangeText,
  medicationText,
  periodDatesText,
  scheduleText,
} from "../app/medicationTexts";
import { homeBlockGeometry, homeBlockHeight, type HomeBlockLine } from "./homeBpBlock";
import { pageSize, placeBelow, tableGeometry } from "./reportLayout";

// The block has the home block's box and line spacing, after it.

export const medicationsBlockTitle = "Medications";

/** What the report shows of the person's medications, for the days of its readings (first and last, "YYYY-MM-DD"). */
export interface ReportMedications {
  /** Every period, newest start first. */
  periods: readonly Medication[];
  /** The changes from the report's first day on, newest first, with the weeks before and after each. */
  changes: readonly MedicationChange[];
}

/**
 * The block's lines: what was taken during the days, then each change among them with the readings around it. None
 * for a person without any medication recorded, whose report has no such block.
 */
export function medicationsBlockLines(
  { periods, changes }: ReportMedications,
  firstDay: string,
  lastDay: string,
): HomeBlockLine[] {
  if (periods.length === 0) return [];
  const plain = (text: string): HomeBlockLine => ({ text, style: "plain" });
  const small = (text: string): HomeBlockLine => ({ text, style: "small" });
  const taken = periods
    .filter((period) => period.started_on <= lastDay && (period.stopped_on ?? "9999-12-31") >= firstDay)
    .toReversed();
  const changed = changes.filter((change) => change.date >= firstDay && change.date <= lastDay).toReversed();
  return [
    { text: "Taken during this period", style: "strong" },
    ...(taken.length === 0
      ? [plain("No medication is recorded for this period.")]
      : taken.flatMap((period) => [
          plain(`${medicationText(period)} (${scheduleText(period.schedule)}), ${periodDatesText(period)}`),
          ...(period.note ? [small(`Note: ${period.note}`)] : []),
        ])),
    { text: "Changes during this period", style: "strong" },
    ...(changed.length === 0
      ? [plain("No changes during this period.")]
      : changed.flatMap((change) => [plain(datedChangeText(change)), small(beforeAfterText(change))])),
    small(
      "Averages: the home-measurement week before each change, and the latest complete week from 14 days after it, " +
        "before any later change.",
    ),
  ];
}

/** One page's share of the block: where its box starts, on a new page or not, and which lines it holds. */
export interface BlockPart {
  top: number;
  newPage: boolean;
  first: number;
  count: number;
}

/**
 * Splits `lineCount` lines into boxes: under what ends at `bottom` when the whole block fits there, otherwise from
 * the top of a new page, continuing on further pages as long as lines remain.
 */
export function medicationsBlockParts(lineCount: number, bottom: number): BlockPart[] {
  const g = homeBlockGeometry;
  const pageBottom = pageSize.height - tableGeometry.bottomMargin;
  // Always at least one line, so that the loop advances.
  const linesFitting = (top: number) =>
    Math.max(1, Math.floor((pageBottom - top - g.firstLineBaseline - g.bottomPadding) / g.lineGap) + 1);
  let { top, newPage } = placeBelow(bottom, homeBlockHeight(lineCount), g.gapAfterTable);
  const parts: BlockPart[] = [];
  for (let first = 0; first < lineCount;) {
    const count = Math.min(lineCount - first, linesFitting(top));
    parts.push({ top, newPage, first, count });
    first += count;
    top = tableGeometry.continuationTop;
    newPage = true;
  }
  return parts;
}
