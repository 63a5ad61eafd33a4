const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

const timestampPattern =
  /^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,3})\d*)?)?)?\s*(Z|[+-]\d{2}:?\d{2})?$/i;

/**
 * Reads a timestamp of the core. A text without a zone is the monitor's local wall-clock time;
 * one with "Z" or an offset is an absolute time. Null when the text is not a timestamp.
 */
export function parseTimestamp(text: string): Date | null {
  const match = timestampPattern.exec(text.trim());
  if (!match) return null;
  const [, y, mo, d, h = "0", mi = "0", s = "0", ms = "0", zone] = match;
  const parts = [
    Number(y),
    Number(mo) - 1,
    Number(d),
    Number(h),
    Number(mi),
    Number(s),
    Number(ms.padEnd(3, "0")),
  ] as const;
  let date: Date;
  if (zone === undefined) {
    date = new Date(...parts);
  } else {
    const utc = Date.UTC(...parts);
    date = new Date(utc - zoneOffsetMinutes(zone) * MINUTE);
  }
  return Number.isNaN(date.getTime()) ? null : date;
}

function zoneOffsetMinutes(zone: string): number {
  if (zone.toUpperCase() === "Z") return 0;
  const sign = zone.startsWith("-") ? -1 : 1;
  const digits = zone.slice(1).replace(":", "");
  return sign * (Number(digits.slice(0, 2)) * 60 + Number(digits.slice(2, 4)));
}

function toDate(value: string | Date): Date | null {
  return value instanceof Date ? value : parseTimestamp(value);
}

/** Abbreviated month and day, e.g. "Mar 5". */
export function formatShortDate(value: string | Date): string {
  const date = toDate(value);
  if (!date) return String(value);
  return date.toLocaleDateString(undefined, { month: "short", day: "numeric" });
}

/** Abbreviated weekday, e.g. "Wed". */
export function formatWeekday(value: string | Date): string {
  const date = toDate(value);
  if (!date) return String(value);
  return date.toLocaleDateString(undefined, { weekday: "short" });
}

/** Abbreviated month, day and year, e.g. "Mar 5, 2025". */
export function formatDate(value: string | Date): string {
  const date = toDate(value);
  if (!date) return String(value);
  return date.toLocaleDateString(undefined, { month: "short", day: "numeric", year: "numeric" });
}

/** Month, day, year, hour and minute, e.g. "Mar 5, 2025, 8:07 AM". */
export function formatDateTime(value: string | Date): string {
  const date = toDate(value);
  if (!date) return String(value);
  return date.toLocaleString(undefined, {
    month: "short",
    day: "numeric",
    year: "numeric",
    hour: "numeric",
    minute: "2-digit",
  });
}

function formatTime(date: Date): string {
  return date.toLocaleTimeString(undefined, { hour: "numeric", minute: "2-digit" });
}

/** How long ago, in the coarsest whole unit that fits. */
export function formatRelative(value: string | Date, now: Date = new Date()): string {
  const date = toDate(value);
  if (!date) return String(value);
  const age = now.getTime() - date.getTime();
  if (age < MINUTE) return "just now";
  if (age < HOUR) return `${Math.floor(age / MINUTE)}m ago`;
  if (age < DAY) return `${Math.floor(age / HOUR)}h ago`;
  const days = Math.floor(age / DAY);
  if (days === 1) return "yesterday";
  if (days < 7) return `${days}d ago`;
  return formatShortDate(date);
}

function sameLocalDate(a: Date, b: Date): boolean {
  return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
}

/** A reading's time, naming today and yesterday by word. */
export function formatReadingTime(value: string | Date, now: Date = new Date()): string {
  const date = toDate(value);
  if (!date) return String(value);
  if (sameLocalDate(date, now)) return `Today ${formatTime(date)}`;
  const yesterday = new Date(now.getFullYear(), now.getMonth(), now.getDate() - 1);
  if (sameLocalDate(date, yesterday)) return `Yesterday ${formatTime(date)}`;
  return formatDateTime(date);
}

/** A reading is stale once it is three days old or more. */
export function isStale(takenAt: string, now: Date = new Date()): boolean {
  const date = parseTimestamp(takenAt);
  if (!date) return false;
  return (now.getTime() - date.getTime()) / DAY >= 3;
}

/** A number as it stands: whole numbers without decimals, others with one. */
export function formatAverage(value: number): string {
  return Number.isInteger(value) ? String(value) : value.toFixed(1);
}

/** A count with its noun, e.g. "1 reading", "2 readings". */
export function formatCount(n: number, one: string, many: string): string {
  return `${n} ${n === 1 ? one : many}`;
}

/** The mean rounded to a whole number, halves upward. */
export function roundedMean(values: readonly number[]): number {
  if (values.length === 0) return 0;
  return Math.round(values.reduce((sum, v) => sum + v, 0) / values.length);
}

/** Today's date in UTC as "YYYY-MM-DD", the form birthdates are compared in. */
export function todayUtcDate(now: Date = new Date()): string {
  return now.toISOString().slice(0, 10);
}

/** The local calendar date as "YYYY-MM-DD", the form file names carry. */
export function localIsoDate(now: Date = new Date()): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${now.getFullYear()}-${pad(now.getMonth() + 1)}-${pad(now.getDate())}`;
}

/** The value of a date-and-time input for a moment: local "YYYY-MM-DDTHH:MM". */
export function localInputTime(date: Date): string {
  const pad = (n: number) => String(n).padStart(2, "0");
  return `${localIsoDate(date)}T${pad(date.getHours())}:${pad(date.getMinutes())}`;
}

/** The first character of a name in upper case, for avatars. */
export function initialOf(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : "?";
}
