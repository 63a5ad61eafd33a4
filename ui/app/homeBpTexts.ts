// The words of the home-measurement week, shared by the person view and the report. They report what the
// readings show and never name a diagnosis.
import type { BpMeans, HomeBpSummary } from "./core/records";
import { formatAverage, formatCount } from "./format";

export const protocolSentence =
  "Averages follow the home-measurement protocol: first day left out, morning 04:00–11:59, evening 18:00–23:59.";

export const doctorAdvice = "Talk to your doctor about these readings.";

/** "135/85", the threshold as the core sent it. */
export function thresholdText({ threshold }: HomeBpSummary): string {
  return `${threshold.systolic}/${threshold.diastolic}`;
}

/** The status in words, complete without its icon or colour. */
export function homeStatusText(summary: HomeBpSummary): string {
  switch (summary.status) {
    case "high":
      return `At or above the home threshold (${thresholdText(summary)})`;
    case "normal":
      return `Below the home threshold (${thresholdText(summary)})`;
    case "insufficient":
      return "Not enough readings yet";
  }
}

/** What follows from the status: see the doctor, or how many readings are still missing; null when nothing. */
export function homeStatusNote(summary: HomeBpSummary): string | null {
  switch (summary.status) {
    case "high":
      return doctorAdvice;
    case "normal":
      return null;
    case "insufficient":
      if (summary.readings_used < summary.min_readings)
        return `${formatCount(summary.min_readings - summary.readings_used, "more reading", "more readings")} needed`;
      return `Readings on ${formatCount(summary.min_days - summary.days_used, "more day", "more days")} needed`;
  }
}

/** "3 readings outside the morning and evening sessions are not counted"; null when there are none. */
export function outsideSessionsText({ outside_sessions: count }: HomeBpSummary): string | null {
  if (count === 0) return null;
  return count === 1
    ? "1 reading outside the morning and evening sessions is not counted"
    : `${count} readings outside the morning and evening sessions are not counted`;
}

/** "22 readings on 6 days, first day left out". */
export function readingsUsedText(summary: HomeBpSummary): string {
  if (summary.excluded_day === null) return "No readings in this week";
  if (summary.readings_used === 0) return "No readings after the first day, which is left out";
  return `${formatCount(summary.readings_used, "reading", "readings")} on ${formatCount(summary.days_used, "day", "days")}, first day left out`;
}

/** "131.5/84" of a mean. */
export function pressureText(means: BpMeans): string {
  return `${formatAverage(means.systolic)}/${formatAverage(means.diastolic)}`;
}
