import type { Ref } from "react";
import { isHighReading } from "../../app/bpCategory";
import { CategoryBadge } from "../../app/components/CategoryBadge";
import { RowMenu } from "../../app/components/RowMenu";
import type { PersonReading } from "../../app/core/records";
import { deviceDisplayName } from "../../app/deviceNames";
import { formatReadingTime } from "../../app/format";
import { formatPulse } from "../../app/pulse";
import type { ReadingTask } from "./readings/ReadingTasks";

function rowTone(reading: PersonReading, index: number): string {
  if (isHighReading(reading.systolic, reading.diastolic)) return "bg-danger-light/45";
  return index % 2 === 0 ? "bg-white" : "bg-surface";
}

const headerCell = "px-4 py-2.5 text-left text-xs font-semibold tracking-wide text-text-secondary uppercase";
// The device column needs room the narrow window does not have.
const deviceColumn = "hidden lg:table-cell";
const actionsColumn = "sticky right-0";

interface ReadingsTableProps {
  readings: readonly PersonReading[];
  scrollRef?: Ref<HTMLDivElement>;
  /** Opens what a row's menu offers: its note for every reading, editing and deleting for one entered by hand. */
  onTask?: (task: ReadingTask) => void;
}

function menuItems(reading: PersonReading, onTask: (task: ReadingTask) => void) {
  const items = [{ label: reading.note ? "Edit note" : "Add note", onSelect: () => onTask({ kind: "note", reading }) }];
  if (reading.source === "manual")
    items.push(
      { label: "Edit reading", onSelect: () => onTask({ kind: "edit", reading }) },
      { label: "Delete reading", onSelect: () => onTask({ kind: "delete", reading }) },
    );
  return items;
}

/**
 * Whether a neighbour has the reading's time: a reading entered by hand and a monitor's of other
 * values at one moment are both kept, and the person should see which two to compare.
 */
function sharesItsTime(readings: readonly PersonReading[], index: number): boolean {
  const time = readings[index]!.taken_at;
  return readings[index - 1]?.taken_at === time || readings[index + 1]?.taken_at === time;
}

/**
 * Readings newest first. In a tall window the box scrolls under a fixed header row; in a short one (a
 * zoomed window) the screen's own scroll is the only one. Each row's menu stays in sight when the box
 * scrolls sideways.
 */
export function ReadingsTable({ readings, scrollRef, onTask }: ReadingsTableProps) {
  if (readings.length === 0) return null;
  const now = new Date();
  return (
    // Focusable, so that keyboard users can scroll it too.
    <div
      ref={scrollRef}
      tabIndex={0}
      role="region"
      aria-label="Readings"
      className="overflow-x-auto rounded-block border border-border-light focus-visible:outline-2 focus-visible:outline-primary-600 [@media(min-height:600px)]:max-h-[460px]"
    >
      <table className="w-full border-collapse text-sm">
        <thead className="sticky top-0 z-10 bg-white/90 backdrop-blur">
          <tr className="border-b border-border-light">
            <th className={headerCell}>Time</th>
            <th className={headerCell}>BP</th>
            <th className={headerCell}>Category</th>
            <th className={headerCell}>Pulse</th>
            <th className={`${headerCell} ${deviceColumn}`}>Device</th>
            <th className={headerCell}>Note</th>
            {onTask && (
              <th className={`${headerCell} ${actionsColumn} bg-white`}>
                <span className="sr-only">Actions</span>
              </th>
            )}
          </tr>
        </thead>
        <tbody>
          {readings.map((reading, index) => {
            const time = formatReadingTime(reading.taken_at, now);
            return (
              <tr key={reading.reading_id} className={rowTone(reading, index)}>
                <td className="px-4 py-2 whitespace-nowrap">
                  {time}
                  {/* Where the device column is hidden, the source still shows. */}
                  {reading.source === "manual" && (
                    <span className="block text-xs text-text-secondary lg:hidden">Entered by hand</span>
                  )}
                  {sharesItsTime(readings, index) && (
                    <span className="block text-xs font-semibold text-text-secondary">
                      Same time as another reading
                    </span>
                  )}
                </td>
                <td className="px-4 py-2 font-semibold tabular-nums">
                  {reading.systolic}/{reading.diastolic}
                </td>
                <td className="px-4 py-2">
                  <CategoryBadge systolic={reading.systolic} diastolic={reading.diastolic} />
                </td>
                <td className="px-4 py-2 tabular-nums">{formatPulse(reading.pulse)}</td>
                <td className={`px-4 py-2 text-xs text-text-secondary ${deviceColumn}`}>
                  {deviceDisplayName(reading.device_identifier)}
                </td>
                <td className="max-w-64 px-4 py-2 text-xs break-words whitespace-pre-line text-text-secondary">
                  {reading.note}
                </td>
                {onTask && (
                  <td className={`px-2 py-1 text-right ${actionsColumn} bg-inherit`}>
                    <RowMenu label={`Actions for the reading of ${time}`} items={menuItems(reading, onTask)} />
                  </td>
                )}
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
