import { memo } from "react";
import { CartesianGrid, Line, LineChart, ReferenceLine, ResponsiveContainer, Tooltip, XAxis, YAxis } from "recharts";
import type { MedicationChange, PersonReading } from "../../app/core/records";
import { formatShortDate, localIsoDate, parseTimestamp } from "../../app/format";
import { formatPulse } from "../../app/pulse";
import { chartMarks } from "./medications/chartMarks";
import { MedicationMarks } from "./medications/MedicationMarks";

interface ChartPoint {
  /** The point's place, oldest first: the horizontal axis runs over these. */
  index: number;
  /** The reading's local calendar day, e.g. "2025-03-05". */
  day: string;
  label: string;
  systolic: number;
  diastolic: number;
  pulse: number | null;
}

const series = [
  { key: "systolic", name: "Systolic", color: "var(--color-primary-600)" },
  { key: "diastolic", name: "Diastolic", color: "var(--color-success)" },
] as const;

const tick = { fontSize: 11, fill: "var(--color-text-secondary)" };

function within(value: number, values: readonly number[]): boolean {
  return Math.min(...values) <= value && value <= Math.max(...values);
}

/**
 * Which reference lines to draw. Each line belongs to its series (120 to systolic, 80 to
 * diastolic) and is drawn only inside that series' own range, so it never stretches the axis.
 */
export function referenceLines(points: readonly ChartPoint[]) {
  return {
    systolic120: within(
      120,
      points.map((p) => p.systolic),
    ),
    diastolic80: within(
      80,
      points.map((p) => p.diastolic),
    ),
  };
}

/** The first point of each day: the axis names every day once, at its first reading. */
export function dayTicks(points: readonly ChartPoint[]): number[] {
  return points.filter((point, i) => i === 0 || point.day !== points[i - 1]!.day).map((point) => point.index);
}

interface TooltipContentProps {
  active?: boolean;
  payload?: ReadonlyArray<{ payload?: ChartPoint }>;
}

function ReadingTooltip({ active, payload }: TooltipContentProps) {
  const point = payload?.[0]?.payload;
  if (!active || !point) return null;
  return (
    <div className="rounded-md border border-border-light bg-white px-3 py-2 text-xs shadow-block">
      <div className="mb-1 font-semibold">{point.label}</div>
      {series.map((s) => (
        <div key={s.key} className="flex items-center gap-1.5">
          <span className="size-2 rounded-full" style={{ backgroundColor: s.color }} />
          {point[s.key]} mmHg
        </div>
      ))}
      <div>Pulse {formatPulse(point.pulse)}</div>
    </div>
  );
}

function dayOf(takenAt: string): string {
  const date = parseTimestamp(takenAt);
  return date ? localIsoDate(date) : takenAt;
}

interface ChartProps {
  readings: readonly PersonReading[];
  /** The person's medication changes; those inside the days shown are marked. */
  changes?: readonly MedicationChange[];
}

const noChanges: readonly MedicationChange[] = [];

/** Systolic and diastolic over time, oldest on the left, with the medication changes marked. */
function Chart({ readings, changes = noChanges }: ChartProps) {
  if (readings.length < 2) {
    return (
      <div data-chart-empty className="flex h-[220px] items-center justify-center text-sm text-text-secondary">
        Not enough data for chart
      </div>
    );
  }
  const points: ChartPoint[] = readings.toReversed().map((r, index) => ({
    index,
    day: dayOf(r.taken_at),
    label: formatShortDate(r.taken_at),
    systolic: r.systolic,
    diastolic: r.diastolic,
    pulse: r.pulse,
  }));
  const lines = referenceLines(points);
  const marks = chartMarks(
    points.map((point) => point.day),
    changes,
  );
  return (
    <div>
      <ResponsiveContainer width="100%" height={240}>
        <LineChart data={points} margin={{ top: 8, right: 16, bottom: 0, left: -8 }}>
          <CartesianGrid
            vertical={false}
            strokeDasharray="3 3"
            stroke="var(--color-border-light)"
            strokeOpacity={0.75}
          />
          <XAxis
            dataKey="index"
            ticks={dayTicks(points)}
            tickFormatter={(index: number) => points[index]?.label ?? ""}
            interval="preserveStartEnd"
            tick={tick}
            tickLine={false}
            axisLine={{ stroke: "var(--color-border-light)" }}
          />
          <YAxis tick={tick} tickLine={false} axisLine={false} domain={["auto", "auto"]} allowDecimals={false} />
          <Tooltip content={<ReadingTooltip />} />
          {lines.systolic120 && (
            <ReferenceLine
              y={120}
              ifOverflow="discard"
              stroke="var(--color-primary-400)"
              strokeDasharray="4 4"
              strokeOpacity={0.55}
            />
          )}
          {lines.diastolic80 && (
            <ReferenceLine
              y={80}
              ifOverflow="discard"
              stroke="var(--color-success)"
              strokeDasharray="4 4"
              strokeOpacity={0.4}
            />
          )}
          {series.map((s) => (
            <Line
              key={s.key}
              type="monotone"
              dataKey={s.key}
              name={s.name}
              stroke={s.color}
              strokeWidth={2}
              dot={false}
              activeDot={{ r: 4, fill: s.color, stroke: "#fff", strokeWidth: 2 }}
              isAnimationActive={false}
            />
          ))}
          <MedicationMarks marks={marks} />
        </LineChart>
      </ResponsiveContainer>
      <div className="mt-2 flex justify-center gap-5 text-xs text-text-secondary">
        {series.map((s) => (
          <span key={s.key} className="inline-flex items-center gap-1.5">
            <span
              data-pdf-legend-dot="true"
              className="inline-block size-2 rounded-full"
              style={{ backgroundColor: s.color }}
            />
            {s.name}
          </span>
        ))}
      </div>
    </div>
  );
}

// Drawing 200 points is the view's dearest render; the view's busy states leave the readings as they are.
export const ReadingsChart = memo(Chart);
