import { useState } from "react";
import { DefaultZIndexes, usePlotArea, useXAxisScale, ZIndexLayer } from "recharts";
import { formatDate } from "../../../app/format";
import { changeText } from "../../../app/medicationTexts";
import type { ChartMark } from "./chartMarks";

// Amber, apart from both series; as attributes, which the report's picture of the chart keeps.
const colours = { line: "#b45309", fill: "#fffbeb", label: "#78350f", text: "var(--color-text-primary)" } as const;
const labelHeight = 16;
const lineHeight = 14;
// Helvetica-like text at 11px is about this wide a character; the box only needs to hold it.
const charWidth = 6;

function markLabel(mark: ChartMark): string {
  if (mark.changes.length > 1) return `${mark.changes.length} changes`;
  return { start: "Start", change: "Change", stop: "Stop" }[mark.changes[0]!.kind];
}

interface Area {
  x: number;
  y: number;
  width: number;
  height: number;
}

function Mark({ mark, x, area }: { mark: ChartMark; x: number; area: Area }) {
  const [shown, setShown] = useState(false);
  const lines = [formatDate(mark.date), ...mark.changes.map(changeText)];
  const label = markLabel(mark);
  const labelWidth = label.length * charWidth + 14;
  const boxWidth = Math.max(...lines.map((line) => line.length)) * charWidth + 16;
  const boxLeft = Math.min(Math.max(x - boxWidth / 2, area.x), area.x + area.width - boxWidth);
  const top = area.y + 2;
  return (
    <g
      data-medication-mark={mark.date}
      tabIndex={0}
      role="img"
      aria-label={`${lines[0]}: ${mark.changes.map(changeText).join("; ")}`}
      className="cursor-default outline-none"
      onMouseEnter={() => setShown(true)}
      onMouseLeave={() => setShown(false)}
      // The chart's own keyboard layer would show its tooltip for the first reading meanwhile.
      onFocus={(event) => {
        event.stopPropagation();
        setShown(true);
      }}
      onBlur={(event) => {
        event.stopPropagation();
        setShown(false);
      }}
    >
      <line
        x1={x}
        x2={x}
        y1={top + labelHeight}
        y2={area.y + area.height}
        stroke={colours.line}
        strokeDasharray="2 3"
        strokeWidth={1.5}
      />
      <rect
        x={x - labelWidth / 2}
        y={top}
        width={labelWidth}
        height={labelHeight}
        rx={8}
        fill={colours.fill}
        stroke={colours.line}
        strokeWidth={shown ? 2 : 1}
      />
      <text x={x} y={top + 11.5} textAnchor="middle" fontSize={10} fontWeight={600} fill={colours.label}>
        {label}
      </text>
      {shown && (
        <g aria-hidden="true">
          <rect
            x={boxLeft}
            y={top + labelHeight + 4}
            width={boxWidth}
            height={lines.length * lineHeight + 10}
            rx={6}
            fill="#fff"
            stroke={colours.line}
          />
          {lines.map((line, i) => (
            <text
              key={i}
              x={boxLeft + 8}
              y={top + labelHeight + 4 + 17 + i * lineHeight}
              fontSize={11}
              fontWeight={i === 0 ? 600 : 400}
              fill={colours.text}
            >
              {line}
            </text>
          ))}
        </g>
      )}
    </g>
  );
}

/** The chart's marks of medication changes, each named on hover and focus and to screen readers. */
export function MedicationMarks({ marks }: { marks: readonly ChartMark[] }) {
  const scale = useXAxisScale();
  const area = usePlotArea();
  if (!scale || !area) return null;
  // A position between two readings lies halfway between them.
  const xOf = (position: number) => ((scale(Math.floor(position)) ?? 0) + (scale(Math.ceil(position)) ?? 0)) / 2;
  // With the labels, above the series, so that a mark's name is never drawn over.
  return (
    <ZIndexLayer zIndex={DefaultZIndexes.label}>
      <g className="medication-marks">
        {marks.map((mark) => (
          <Mark key={mark.date} mark={mark} x={xOf(mark.position)} area={area} />
        ))}
      </g>
    </ZIndexLayer>
  );
}
