import type { ReactNode } from "react";

/**
 * A small figure on the raised surface: the value, a label and an optional note. The value is never cut: the
 * tile is at least as wide as it.
 */
export function StatTile({ value, label, note }: { value: ReactNode; label: string; note?: ReactNode }) {
  return (
    <div className="rounded-block bg-surface-raised px-3 py-2.5">
      <div className="text-xl font-bold whitespace-nowrap tabular-nums">{value}</div>
      <div className="text-xs font-medium text-text-secondary">{label}</div>
      {note && <div className="mt-1 text-xs text-text-secondary">{note}</div>}
    </div>
  );
}
