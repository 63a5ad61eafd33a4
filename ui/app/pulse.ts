// A reading may come without a pulse (some monitors measure none): it shows as a dash and never
// counts towards a pulse mean, which would otherwise be pulled towards 0.

/** What stands for a pulse that was not measured. */
export const noPulse = "–";

export function formatPulse(pulse: number | null): string {
  return pulse === null ? noPulse : String(pulse);
}

/** The pulses that were measured. */
export function measuredPulses(readings: ReadonlyArray<{ pulse: number | null }>): number[] {
  return readings.flatMap((reading) => (reading.pulse === null ? [] : [reading.pulse]));
}

/**
 * A pulse mean of `withPulse` of `count` readings as its figure (written by `format`, then `unit`), saying
 * of how many readings it is when some had none.
 */
export function pulseMean(
  mean: number | null,
  withPulse: number,
  count: number,
  format: (mean: number) => string = String,
  unit = "",
): string {
  if (mean === null) return noPulse;
  const figure = `${format(mean)}${unit}`;
  return withPulse === count ? figure : `${figure} (${withPulse} of ${count} readings)`;
}
