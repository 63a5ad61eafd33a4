// The words of a person's medications, shared by the person view, its chart and the report. They report what
// was taken and what the readings show, and never judge a medication or advise on a dose.
import type { HomeBpSummary, Medication, MedicationChange } from "./core/records";
import { formatCount, formatDate } from "./format";
import { pressureText } from "./homeBpTexts";

/** The schedules offered as choices; any other text is the person's own words. */
export const scheduleChoices = [
  { value: "morning", label: "Morning" },
  { value: "evening", label: "Evening" },
  { value: "both", label: "Morning and evening" },
] as const;

/** When it is taken, in words: "Morning and evening", or the person's own. */
export function scheduleText(schedule: string): string {
  return scheduleChoices.find((choice) => choice.value === schedule)?.label ?? schedule;
}

/** "Ramipril 5 mg". */
export function medicationText({ name, dose }: { name: string; dose: string }): string {
  return `${name} ${dose}`;
}

/** "Started Ramipril 5 mg", "Ramipril changed to 10 mg", "Stopped Ramipril 10 mg". */
export function changeText(change: MedicationChange): string {
  switch (change.kind) {
    case "start":
      return `Started ${medicationText(change)}`;
    case "change":
      return `${change.name} changed to ${change.dose}`;
    case "stop":
      return `Stopped ${medicationText(change)}`;
  }
}

/** "Mar 1, 2025: Ramipril changed to 10 mg". */
export function datedChangeText(change: MedicationChange): string {
  return `${formatDate(change.date)}: ${changeText(change)}`;
}

function weekText(label: string, week: HomeBpSummary | null): string {
  if (week === null) return `${label}: no complete week 14 or more days after the change`;
  const readings = formatCount(week.readings_used, "reading", "readings");
  if (week.status === "insufficient" || week.average === null) return `${label}: not enough readings (${readings})`;
  return `${label}: ${pressureText(week.average)} (${readings})`;
}

/** "Average before: 148/92 (14 readings). Average after: 136/84 (13 readings)." */
export function beforeAfterText(change: MedicationChange): string {
  return `${weekText("Average before", change.before)}. ${weekText("Average after", change.after)}.`;
}

/** "Jan 5, 2025 to Feb 28, 2025", or "since Jan 5, 2025" while taken. */
export function periodDatesText(period: Medication): string {
  if (period.stopped_on === null) return `since ${formatDate(period.started_on)}`;
  return `${formatDate(period.started_on)} to ${formatDate(period.stopped_on)}`;
}
