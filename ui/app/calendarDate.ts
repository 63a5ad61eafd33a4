/** The "YYYY-MM-DD" date `days` days after `date` (before it when negative), counted on the calendar alone. */
export function shiftIsoDate(date: string, days: number): string {
  const [year, month, day] = date.split("-").map(Number);
  const moment = new Date(0);
  // setUTCFullYear, unlike Date.UTC, keeps years below 100 as they are.
  moment.setUTCFullYear(year!, month! - 1, day! + days);
  return moment.toISOString().slice(0, 10);
}

/** Whether "YYYY-MM-DD" names a day its month has; a monitor may have stored the 31st of April. */
export function isCalendarDate(date: string): boolean {
  return /^\d{4}-\d{2}-\d{2}$/.test(date) && shiftIsoDate(date, 0) === date;
}
