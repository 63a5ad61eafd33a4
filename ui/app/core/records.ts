// Records as the core sends them; members keep the core's snake case.

export interface ActionResult {
  success: boolean;
  message: string;
}

export interface ResetResult extends ActionResult {
  /** Where the removed data was kept. */
  safety_copy: string | null;
}

export interface LatestReading {
  taken_at: string;
  systolic: number;
  diastolic: number;
  /** null: the monitor measured none. */
  pulse: number | null;
  device_identifier: string;
  source: "monitor" | "manual";
}

export interface Avg7 {
  systolic: number;
  diastolic: number;
  /** The mean of the `pulse_count` readings that have a pulse; null when none has. */
  pulse: number | null;
  count: number;
  pulse_count: number;
}

export interface HomeCard {
  person_id: number;
  person_name: string;
  latest: LatestReading | null;
  avg7: Avg7 | null;
  last_sync_attempt_at: string | null;
  last_sync_success_at: string | null;
  last_error_code: string | null;
}

export interface PersonReading extends LatestReading {
  reading_id: number;
  note: string | null;
}

/** A reading as the person enters it; `takenAt` is local wall-clock time "YYYY-MM-DDTHH:MM:SS". */
export interface ReadingInput {
  takenAt: string;
  systolic: number;
  diastolic: number;
  pulse: number;
  note: string | null;
}

/** What importing a CSV file would do, or did. */
export interface ImportPreview {
  new: number;
  duplicates: number;
  rejected: Array<{ line: number; reason: string }>;
  /** The new readings, by the file's line. */
  readings: Array<{
    line: number;
    taken_at: string;
    systolic: number;
    diastolic: number;
    pulse: number;
    note: string | null;
  }>;
}

/** A file chosen in the open dialog, with its text. */
export interface OpenedFile {
  path: string;
  text: string;
}

/** Means rounded to one decimal; the pulse's of the `pulse_count` readings that have one. */
export interface BpMeans {
  systolic: number;
  diastolic: number;
  pulse: number | null;
  pulse_count: number;
}

export interface SessionMeans extends BpMeans {
  count: number;
}

export type HomeBpStatus = "insufficient" | "high" | "normal";

/** One date of the measurement week: all its readings and those of its morning and evening sessions. */
export interface HomeBpDay {
  date: string;
  readings: number;
  morning: number;
  evening: number;
}

/** The home-measurement week: the first day with readings left out, the rest averaged. */
export interface HomeBpSummary {
  period_start: string;
  period_end: string;
  excluded_day: string | null;
  readings_used: number;
  days_used: number;
  /** The week's readings taken neither morning nor evening, which count in no figure. */
  outside_sessions: number;
  average: BpMeans | null;
  morning: SessionMeans | null;
  evening: SessionMeans | null;
  status: HomeBpStatus;
  threshold: { systolic: number; diastolic: number };
  min_readings: number;
  min_days: number;
  days: HomeBpDay[];
}

/** One period of one medication at one dose; both dates count as taken, `stopped_on` is null while taken. */
export interface Medication {
  medication_id: number;
  name: string;
  dose: string;
  /** "morning", "evening", "both", or the person's own words. */
  schedule: string;
  started_on: string;
  stopped_on: string | null;
  note: string | null;
}

/** A medication period as the person enters it; dates are "YYYY-MM-DD". */
export interface MedicationInput {
  name: string;
  dose: string;
  schedule: string;
  startedOn: string;
  stoppedOn: string | null;
  note: string | null;
}

/** A start, dose change or stop, with the home-measurement weeks before it and from 14 days after it. */
export interface MedicationChange {
  date: string;
  kind: "start" | "change" | "stop";
  name: string;
  /** The dose started or changed to; for a stop, the dose stopped. */
  dose: string;
  before: HomeBpSummary | null;
  /** Null until a complete week 14 days or more after the change, and before the next one, has passed. */
  after: HomeBpSummary | null;
}

export interface PersonProfile {
  person_id: number;
  name: string;
  first_name: string | null;
  last_name: string | null;
  birthdate: string | null;
  sex: string | null;
  weight_kg: number | null;
  height_cm: number | null;
  notes: string | null;
  archived_at: string | null;
  created_at: string;
  updated_at: string | null;
}

/** What a monitor speaks: the maker's own protocol, or the standard Bluetooth blood-pressure profile. */
export type MonitorProtocol = "omron" | "standard";

export interface ScannedDevice {
  ble_id: string;
  name: string;
  device_identifier: string;
  rssi?: number | null;
  is_paired: boolean;
  protocol: MonitorProtocol;
}

export interface PairedDevice {
  ble_id: string;
  device_identifier: string;
  model: string | null;
  bound_person_id: number | null;
  bound_person_name: string | null;
  is_disabled: boolean;
  last_seen_at: string | null;
  protocol: MonitorProtocol;
  /** The bound monitor's last sync: success, attempt, and the failure of that attempt. */
  last_sync_success_at: string | null;
  last_sync_attempt_at: string | null;
  last_error_code: string | null;
  last_error_message: string | null;
}

export interface PairResult {
  success: boolean;
  device_identifier: string;
  ble_id: string;
  message: string;
}

export interface SyncResult {
  success: boolean;
  new_readings: number;
  message: string;
}

/** How far a sync in flight has got; `person_id` is set when a person's sync started it. */
export interface SyncProgressEntry {
  ble_id: string;
  person_id: number | null;
  stage: "connecting" | "unlocking" | "reading_settings" | "reading_records" | "receiving_measurements" | "storing";
  done: number;
  total: number;
  text: string;
}

export type Platform = "linux" | "macos";

export interface UpdateCheckResult {
  available: boolean;
  version: string | null;
  body: string | null;
}

/** The answer of a command that saves a file where the user chooses. */
export interface SavedFile {
  saved: boolean;
  path: string | null;
}

/** `restore_store`'s answer; `restored` is false when the user canceled. */
export interface RestoreResult {
  restored: boolean;
  path: string | null;
  /** Where the replaced data was kept. */
  safety_copy: string | null;
}

/** How far the restore in flight has come; `percent` is null when none runs. */
export interface RestoreProgress {
  percent: number | null;
}

/** How the automatic backups went: the newest one's local date, and a failure since then. */
export interface AutomaticBackupStatus {
  last_made_on: string | null;
  failed_on: string | null;
  failure: string | null;
}

/** What a diagnostics archive will hold, as the core lists it. */
export interface DiagnosticsContents {
  files: Array<{ name: string; description: string }>;
  not_included: string;
}

export interface DiagnosticsArchive {
  file_name: string;
  bytes_base64: string;
}

export interface ProfileUpdate {
  personId: number;
  name: string;
  firstName: string | null;
  lastName: string | null;
  birthdate: string | null;
  sex: string | null;
  weightKg: number | null;
  heightCm: number | null;
  notes: string | null;
}
