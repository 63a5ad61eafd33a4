export type BpCategory = "Normal" | "Elevated" | "Stage 1" | "Stage 2" | "Crisis";

export function bpCategory(systolic: number, diastolic: number): BpCategory {
  if (systolic >= 180 || diastolic >= 120) return "Crisis";
  if (systolic >= 140 || diastolic >= 90) return "Stage 2";
  if (systolic >= 130 || diastolic >= 80) return "Stage 1";
  if (systolic >= 120 && diastolic < 80) return "Elevated";
  return "Normal";
}

/** Readings at stage 2 or above are highlighted wherever they are listed. */
export function isHighReading(systolic: number, diastolic: number): boolean {
  return systolic >= 140 || diastolic >= 90;
}
