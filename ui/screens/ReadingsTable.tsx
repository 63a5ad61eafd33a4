import type { Ref } from "react";
import { isHighReading } from "../app/bpCategory";
import { CategoryBadge } from "../app/components/CategoryBadge";
import type { PersonReading } from "../app/core/records";
import { deviceDisplayName } from "../app/deviceNames";
import { formatReadingTime } from "../app/format";

function rowTone(reading: PersonReading, index: number): string {
  if (isHighReading(reading.systolic, reading.diastolic)) return "bg-danger-light/45";
  return index % 2 === 0 ? "bg-white" : "bg-surface";
}

const headerCell = "px-4 py-2.5 text-left text-xs font-semibold tracking-wide text-text-secondary uppercase";
// The device column needs room the narrow window does not have.
const deviceColumn = "hidden lg:table-cell";

interface ReadingsTableProps {
  readings: readonly PersonReading[];
  scrollRef?: Ref<HTMLDivElement>;
}

/** Readings newest first, in a box that scrolls under a fixed header row. */
export function ReadingsTable({ readings, scrollRef }: ReadingsTableProps) {
  if (readings.length === 0) return null;
  const now = new Date();
  return (
    // Focusable, so that keyboard users can scroll it too.
    <div
      ref={scrollRef}
      tabIndex={0}
      role="region"
      aria-label="Readings"
      className="max-h-[460px] overflow-y-auto rounded-block border border-border-light focus-visible:outline-2 focus-visible:outline-primary-600"
    >
      <table className="w-full border-collapse text-sm">
        <thead className="sticky top-0 z-10 bg-white/90 backdrop-blur">
          <tr className="border-b border-border-light">
            <th className={headerCell}>Time</th>
            <th className={headerCell}>BP</th>
            <th className={headerCell}>Category</th>
            <th className={headerCell}>Pulse</th>
            <th className={`${headerCell} ${deviceColumn}`}>Device</th>
          </tr>
        </thead>
        <tbody>
          {readings.map((reading, index) => (
            <tr key={`${reading.taken_at}-${reading.device_identifier}-${index}`} className={rowTone(reading, index)}>
              <td className="px-4 py-2 whitespace-nowrap">{formatReadingTime(reading.taken_at, now)}</td>
              <td className="px-4 py-2 font-semibold tabular-nums">
                {reading.systolic}/{reading.diastolic}
              </td>
              <td className="px-4 py-2">
                <CategoryBadge systolic={reading.systolic} diastolic={reading.diastolic} />
              </td>
              <td className="px-4 py-2 tabular-nums">{reading.pulse}</td>
              <td className={`px-4 py-2 text-xs text-text-secondary ${deviceColumn}`}>
                {deviceDisplayName(reading.device_identifier)}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
