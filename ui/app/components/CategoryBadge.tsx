import { bpCategory, type BpCategory } from "../bpCategory";
import { Pill } from "./StatusBadge";

const tones: Record<BpCategory, string> = {
  Normal: "bg-green-50 text-green-700 ring-green-600/20",
  Elevated: "bg-yellow-50 text-yellow-800 ring-yellow-600/25",
  "Stage 1": "bg-orange-50 text-orange-700 ring-orange-600/25",
  "Stage 2": "bg-red-50 text-red-700 ring-red-600/25",
  Crisis: "bg-red-600 text-white ring-red-700",
};

export function CategoryBadge({ systolic, diastolic }: { systolic: number; diastolic: number }) {
  const category = bpCategory(systolic, diastolic);
  return <Pill tone={tones[category]}>{category}</Pill>;
}
