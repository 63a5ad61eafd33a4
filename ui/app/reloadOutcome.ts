import type { ResetResult, RestoreResult } from "./core/records";

/**
 * What a restore or a reset did, carried over the reload that starts the page afresh on the new
 * store: the page before it has no time left to say so, the page after it shows it once.
 */
export interface ReloadOutcome {
  message: string;
  /** Where the data that was replaced is kept. */
  detail: string;
}

const key = "moravelle.reloadOutcome";

const bringBack = '"Restore from backup…" in Settings can bring it back.';

export function restoredOutcome({ path, safety_copy }: RestoreResult): ReloadOutcome {
  return {
    message: path ? `Backup restored from ${path}.` : "Backup restored.",
    detail: safety_copy
      ? `The data it replaced is kept in ${safety_copy}. ${bringBack}`
      : "There was no earlier data to keep.",
  };
}

export function resetOutcome({ safety_copy }: ResetResult): ReloadOutcome {
  return {
    message: "Local data cleared.",
    detail: safety_copy
      ? `A copy of the removed data is kept in ${safety_copy}. ${bringBack}`
      : "There was no data to keep.",
  };
}

/** Keeps `outcome` for the page that the coming reload starts. */
export function carryOverReload(outcome: ReloadOutcome, storage: Storage = sessionStorage): void {
  storage.setItem(key, JSON.stringify(outcome));
}

/** The outcome the page before the reload left, taken so that it shows once; null when there is none. */
export function takeReloadOutcome(storage: Storage = sessionStorage): ReloadOutcome | null {
  const text = storage.getItem(key);
  if (text === null) return null;
  storage.removeItem(key);
  try {
    const outcome = JSON.parse(text) as Partial<ReloadOutcome>;
    return typeof outcome.message === "string" && typeof outcome.detail === "string"
      ? { message: outcome.message, detail: outcome.detail }
      : null;
  } catch {
    return null;
  }
}
