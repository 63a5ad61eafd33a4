import { MoonIcon, SunIcon } from "@heroicons/react/20/solid";
import type { HomeBpDay, HomeBpSummary } from "../../../app/core/records";
import { formatShortDate, formatWeekday } from "../../../app/format";

function Session({ kind, count }: { kind: "Morning" | "Evening"; count: number }) {
  const Icon = kind === "Morning" ? SunIcon : MoonIcon;
  const measured = count > 0;
  // Shape and mark tell measured from missed as well as colour does.
  return (
    <span
      className={`inline-flex items-center gap-0.5 text-xs font-semibold ${
        measured ? "text-primary-700" : "text-text-secondary"
      }`}
    >
      <Icon className={`size-4 ${measured ? "" : "opacity-60"}`} aria-hidden="true" />
      <span aria-hidden="true">{measured ? "✓" : "–"}</span>
      <span className="sr-only">{measured ? `${kind} measured` : `No ${kind.toLowerCase()} reading`}</span>
    </span>
  );
}

function Day({ day, leftOut }: { day: HomeBpDay; leftOut: boolean }) {
  return (
    <li
      data-week-day={day.date}
      className={`rounded-block border px-1 py-2 text-center ${
        leftOut ? "border-dashed border-border bg-surface" : "border-border-light bg-surface-card"
      }`}
    >
      <div className="text-xs font-medium text-text-secondary">{formatWeekday(day.date)}</div>
      <div className="text-sm font-semibold whitespace-nowrap">{formatShortDate(day.date)}</div>
      <div className="mt-1 flex justify-center gap-1.5">
        <Session kind="Morning" count={day.morning} />
        <Session kind="Evening" count={day.evening} />
      </div>
      {leftOut && <div className="mt-1 text-xs font-medium text-text-secondary">Left out</div>}
    </li>
  );
}

/** The seven days of the week: whether each had a morning and an evening session, the first one left out. */
export function WeekStrip({ summary }: { summary: HomeBpSummary }) {
  return (
    <ol aria-label="Measurement days" className="grid grid-cols-7 gap-1.5">
      {summary.days.map((day) => (
        <Day key={day.date} day={day} leftOut={day.date === summary.excluded_day} />
      ))}
    </ol>
  );
}
