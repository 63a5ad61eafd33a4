import type { MedicationChange } from "../../../app/core/records";

/** One mark on the chart's time axis: the changes of one day. */
export interface ChartMark {
  /**
   * Where on the axis, counted in readings from the oldest: at the first reading of the change's day, or halfway
   * between the days around it when that day has none.
   */
  position: number;
  date: string;
  /** Oldest first. */
  changes: MedicationChange[];
}

/**
 * The marks of the changes that fall inside the days the chart shows (`days`: each reading's local day, oldest
 * first); changes before the first or after the last reading's day are not marked.
 */
export function chartMarks(days: readonly string[], changes: readonly MedicationChange[]): ChartMark[] {
  const first = days[0];
  const last = days.at(-1);
  if (first === undefined || last === undefined) return [];
  const marks = new Map<string, ChartMark>();
  for (const change of changes.toReversed()) {
    if (change.date < first || change.date > last) continue;
    const mark = marks.get(change.date);
    if (mark) {
      mark.changes.push(change);
      continue;
    }
    const onDay = days.indexOf(change.date);
    const position = onDay >= 0 ? onDay : days.findLastIndex((day) => day < change.date) + 0.5;
    marks.set(change.date, { position, date: change.date, changes: [change] });
  }
  return [...marks.values()].sort((a, b) => a.position - b.position);
}
