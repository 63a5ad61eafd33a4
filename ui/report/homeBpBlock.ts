import type { BpMeans, HomeBpSummary, SessionMeans } from "../app/core/records";
import { formatAverage, formatCount, formatDate } from "../app/format";
import { pulseMean } from "../app/pulse";
import {
  homeStatusNote,
  homeStatusText,
  pressureText,
  protocolSentence,
  outsideSessionsText,
  readingsUsedText,
  thresholdText,
} from "../app/homeBpTexts";
import { placeBelow, tableBoxHeight, tableGeometry, type TablePart } from "./reportLayout";

export const homeBlockTitle = "Home blood pressure";

export const homeBlockGeometry = {
  left: 40,
  width: 532,
  gapAfterTable: 24,
  titleBaseline: 22,
  firstLineBaseline: 44,
  lineGap: 16,
  bottomPadding: 16,
  textLeft: 56,
} as const;

function meansText(means: BpMeans | null, count: number): string {
  if (!means) return "no readings";
  const pulse = pulseMean(means.pulse, means.pulse_count, count, formatAverage, " bpm");
  return `${pressureText(means)} mmHg, pulse ${pulse}`;
}

function sessionText(session: SessionMeans | null): string {
  return session
    ? `${meansText(session, session.count)}, ${formatCount(session.count, "reading", "readings")}`
    : "no readings";
}

export interface HomeBlockLine {
  text: string;
  /** "strong" is bold, "small" the protocol's footnote. */
  style: "plain" | "strong" | "small";
}

/** The block's lines under its title, the protocol sentence last. */
export function homeBlockLines(summary: HomeBpSummary): HomeBlockLine[] {
  const used = readingsUsedText(summary);
  const note = homeStatusNote(summary);
  const outside = outsideSessionsText(summary);
  const plain = (text: string): HomeBlockLine => ({ text, style: "plain" });
  return [
    plain(`Period: ${formatDate(summary.period_start)} - ${formatDate(summary.period_end)}`),
    plain(summary.excluded_day === null ? used : `${used} (${formatDate(summary.excluded_day)})`),
    ...(outside === null ? [] : [plain(outside)]),
    plain(`Home average: ${meansText(summary.average, summary.readings_used)}`),
    plain(`Morning (04:00–11:59): ${sessionText(summary.morning)}`),
    plain(`Evening (18:00–23:59): ${sessionText(summary.evening)}`),
    { text: `Status: ${homeStatusText(summary)}`, style: "strong" },
    ...(note === null ? [] : [plain(note)]),
    plain(`Home threshold: ${thresholdText(summary)} mmHg (systolic or diastolic at or above it)`),
    { text: protocolSentence, style: "small" },
  ];
}

export function homeBlockHeight(lineCount: number): number {
  const g = homeBlockGeometry;
  return g.firstLineBaseline + g.lineGap * (lineCount - 1) + g.bottomPadding;
}

/** Under the table's last part when the block fits on that page, otherwise at the top of a new page. */
export function homeBlockPlace(parts: readonly TablePart[], height: number): { top: number; newPage: boolean } {
  const last = parts.at(-1);
  if (last) return placeBelow(last.top + tableBoxHeight(last.rowsHeight), height, homeBlockGeometry.gapAfterTable);
  return { top: tableGeometry.continuationTop, newPage: true };
}
