import type { HomeBpSummary, PersonReading } from "./records";

/** A home week as the core sends it, for tests: a full week at the threshold unless overridden. */
export function homeBpSummary(overrides: Partial<HomeBpSummary> = {}): HomeBpSummary {
  const dates = ["2025-03-06", "2025-03-07", "2025-03-08", "2025-03-09", "2025-03-10", "2025-03-11", "2025-03-12"];
  return {
    period_start: "2025-03-06",
    period_end: "2025-03-12",
    excluded_day: "2025-03-06",
    readings_used: 24,
    days_used: 6,
    outside_sessions: 0,
    average: { systolic: 136.4, diastolic: 84, pulse: 66.5, pulse_count: 24 },
    morning: { count: 12, systolic: 131.2, diastolic: 81, pulse: 61, pulse_count: 12 },
    evening: { count: 12, systolic: 141.6, diastolic: 87, pulse: 72, pulse_count: 12 },
    status: "high",
    threshold: { systolic: 135, diastolic: 85 },
    min_readings: 12,
    min_days: 3,
    days: dates.map((date) => ({ date, readings: 4, morning: 2, evening: 2 })),
    ...overrides,
  };
}

/** The sync members of a paired monitor that no sync has tried yet. */
export const neverSynced = {
  last_sync_success_at: null,
  last_sync_attempt_at: null,
  last_error_code: null,
  last_error_message: null,
} as const;

/** A monitor's reading as the core sends it, for tests. */
export function personReading(overrides: Partial<PersonReading> = {}): PersonReading {
  return {
    taken_at: "2025-03-04T08:00:00",
    systolic: 150,
    diastolic: 85,
    pulse: 61,
    device_identifier: "BP7250",
    reading_id: 1,
    source: "monitor",
    note: null,
    ...overrides,
  };
}
