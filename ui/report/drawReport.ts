import type { jsPDF } from "jspdf";
import { bpCategory, type BpCategory } from "../app/bpCategory";
import type { HomeBpSummary, PersonReading } from "../app/core/records";
import { deviceDisplayName } from "../app/deviceNames";
import { formatDateTime } from "../app/format";
import { formatPulse } from "../app/pulse";
import { productName } from "../app/Wordmark";
import type { ChartPicture } from "./captureChart";
import {
  homeBlockGeometry,
  homeBlockHeight,
  homeBlockLines,
  homeBlockPlace,
  homeBlockTitle,
  type HomeBlockLine,
} from "./homeBpBlock";
import {
  medicationsBlockLines,
  medicationsBlockParts,
  medicationsBlockTitle,
  type ReportMedications,
} from "./medicationsBlock";
import {
  chartArea,
  isBandedRow,
  oldestFirst,
  pageSize,
  rowHeight,
  summaryLines,
  tableBoxHeight,
  tableGeometry,
  tableParts,
  type TablePart,
} from "./reportLayout";

type Rgb = readonly [number, number, number];

const ink: Rgb = [31, 41, 55];
const lineColour: Rgb = [226, 232, 249];
const labelColour: Rgb = [75, 85, 117];
const bandColour: Rgb = [245, 247, 255];
const footerColour: Rgb = [156, 163, 175];
const noteColour: Rgb = [100, 116, 139];
const noteFontSize = 9;

const pillColours: Record<BpCategory, { fill: Rgb; border: Rgb; text: Rgb }> = {
  Normal: { fill: [240, 253, 244], border: [134, 239, 172], text: [21, 128, 61] },
  Elevated: { fill: [254, 252, 232], border: [253, 224, 71], text: [133, 77, 14] },
  "Stage 1": { fill: [255, 247, 237], border: [253, 186, 116], text: [194, 65, 12] },
  "Stage 2": { fill: [254, 242, 242], border: [252, 165, 165], text: [185, 28, 28] },
  Crisis: { fill: [220, 38, 38], border: [239, 68, 68], text: [255, 255, 255] },
};

const columns = [
  { label: "Time", x: 58 },
  { label: "BP", x: 222 },
  { label: "Category", x: 286 },
  { label: "Pulse", x: 386 },
  { label: "Device", x: 448 },
] as const;

/** The device column runs to the table's right edge, less the padding the first column has on the left. */
const deviceWidth = tableGeometry.left + tableGeometry.width - columns[4].x - (columns[0].x - tableGeometry.left);

/** `value` cut to `width` points with a trailing "…" where it is wider, in the font set last. */
export function fitted(doc: jsPDF, value: string, width: number): string {
  if (doc.getTextWidth(value) <= width) return value;
  const characters = [...value];
  while (characters.length > 0 && doc.getTextWidth(`${characters.join("").trimEnd()}…`) > width) characters.pop();
  return `${characters.join("").trimEnd()}…`;
}

export interface ReportInput {
  personName: string;
  readings: readonly PersonReading[];
  now: Date;
  chart: ChartPicture | null;
  /** The home-measurement week ending on the newest reading. */
  homeBp: HomeBpSummary;
  medications: ReportMedications;
}

function text(doc: jsPDF, value: string, x: number, y: number, size: number, colour: Rgb, bold = false) {
  doc.setFont("helvetica", bold ? "bold" : "normal");
  doc.setFontSize(size);
  doc.setTextColor(...colour);
  doc.text(value, x, y);
}

function drawHeader(doc: jsPDF) {
  const pieces: Array<[string, Rgb]> = [
    [productName.slice(0, 4), [67, 56, 202]],
    [productName.slice(4), footerColour],
    [" Blood Pressure Report", ink],
  ];
  let x = 40;
  for (const [piece, colour] of pieces) {
    text(doc, piece, x, 44, 18, colour);
    x += doc.getTextWidth(piece);
  }
}

/** Draws the chart picture, or the placeholder, and returns the height it takes. */
function drawChart(doc: jsPDF, chart: ChartPicture | null): number {
  const { left, top, width } = chartArea;
  if (chart) {
    const height = (chart.height / chart.width) * width;
    // Named, so the writer need not hash the whole picture to name it.
    doc.addImage(chart.png, "PNG", left, top, width, height, "chart", "FAST");
    return height;
  }
  doc.setDrawColor(226, 232, 240);
  doc.roundedRect(left, top, width, chartArea.placeholderHeight, 8, 8, "S");
  text(doc, "Chart preview unavailable during export.", 56, 228, 11, [100, 116, 139]);
  doc.setTextColor(0, 0, 0);
  return chartArea.placeholderHeight;
}

/** The lines of the reading's note as the table shows them under its row; none without a note. */
function noteLines(doc: jsPDF, reading: PersonReading): string[] {
  if (!reading.note) return [];
  doc.setFont("helvetica", "normal");
  doc.setFontSize(noteFontSize);
  return doc.splitTextToSize(`Note: ${reading.note}`, tableGeometry.noteWidth) as string[];
}

function drawRow(doc: jsPDF, reading: PersonReading, note: readonly string[], top: number, banded: boolean) {
  if (banded) {
    doc.setFillColor(...bandColour);
    doc.rect(tableGeometry.left + 1, top, tableGeometry.width - 2, rowHeight(note.length), "F");
  }
  const baseline = top + 17;
  // A paper is read days later: "Today" would be wrong by then, the full date stays true.
  text(doc, formatDateTime(reading.taken_at), 58, baseline, 10, ink);
  text(doc, `${reading.systolic}/${reading.diastolic}`, 222, baseline, 10, ink, true);

  const category = bpCategory(reading.systolic, reading.diastolic);
  const pill = pillColours[category];
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  doc.setFillColor(...pill.fill);
  doc.setDrawColor(...pill.border);
  doc.roundedRect(286, top + 5, doc.getTextWidth(category) + 16, 16, 8, 8, "FD");
  text(doc, category, 294, baseline, 10, pill.text);

  text(doc, formatPulse(reading.pulse), 386, baseline, 10, ink);
  doc.setFont("helvetica", "normal");
  doc.setFontSize(10);
  text(doc, fitted(doc, deviceDisplayName(reading.device_identifier), deviceWidth), columns[4].x, baseline, 10, ink);
  note.forEach((line, i) =>
    text(doc, line, 58, baseline + 13 + tableGeometry.noteLineHeight * i, noteFontSize, noteColour),
  );
}

function drawTableBox(doc: jsPDF, top: number, rowsHeight: number) {
  const { left, width, headerBand } = tableGeometry;
  doc.setFillColor(255, 255, 255);
  doc.setDrawColor(...lineColour);
  doc.roundedRect(left, top, width, tableBoxHeight(rowsHeight), 8, 8, "FD");
  doc.line(left, top + headerBand, left + width, top + headerBand);
  for (const column of columns) text(doc, column.label, column.x, top + 18, 10, labelColour);
}

function drawFooter(doc: jsPDF) {
  text(doc, `Generated by ${productName}`, 40, pageSize.height - 18, 9, footerColour);
}

/** A titled box of lines, the home block's, at `top`; answers its bottom. */
function drawBlock(doc: jsPDF, title: string, lines: readonly HomeBlockLine[], top: number): number {
  const g = homeBlockGeometry;
  const height = homeBlockHeight(lines.length);
  doc.setFillColor(255, 255, 255);
  doc.setDrawColor(...lineColour);
  doc.roundedRect(g.left, top, g.width, height, 8, 8, "FD");
  text(doc, title, g.textLeft, top + g.titleBaseline, 12, ink, true);
  lines.forEach((line, i) => {
    const small = line.style === "small";
    const baseline = top + g.firstLineBaseline + g.lineGap * i;
    text(doc, line.text, g.textLeft, baseline, small ? 9 : 10, small ? labelColour : ink, line.style === "strong");
  });
  return top + height;
}

function startPage(doc: jsPDF) {
  doc.addPage();
  drawFooter(doc);
}

/** The home-measurement week after the table, on a page of its own when the table's last page is too full; answers its bottom. */
function drawHomeBlock(doc: jsPDF, summary: HomeBpSummary, parts: readonly TablePart[]): number {
  const lines = homeBlockLines(summary);
  const { top, newPage } = homeBlockPlace(parts, homeBlockHeight(lines.length));
  if (newPage) startPage(doc);
  return drawBlock(doc, homeBlockTitle, lines, top);
}

/** Each line as the box's width holds it, a long one over several. */
function wrapped(doc: jsPDF, lines: readonly HomeBlockLine[]): HomeBlockLine[] {
  const width = homeBlockGeometry.width - 2 * (homeBlockGeometry.textLeft - homeBlockGeometry.left);
  return lines.flatMap((line) => {
    doc.setFont("helvetica", line.style === "strong" ? "bold" : "normal");
    doc.setFontSize(line.style === "small" ? 9 : 10);
    return (doc.splitTextToSize(line.text, width) as string[]).map((part) => ({ text: part, style: line.style }));
  });
}

/** The medications under the home block, on a new page when they do not fit, over as many as they need. */
function drawMedicationsBlock(
  doc: jsPDF,
  medications: ReportMedications,
  readings: readonly PersonReading[],
  bottom: number,
) {
  const sorted = oldestFirst(readings);
  const firstDay = sorted[0]?.taken_at.slice(0, 10) ?? "";
  const lastDay = sorted.at(-1)?.taken_at.slice(0, 10) ?? "";
  const lines = wrapped(doc, medicationsBlockLines(medications, firstDay, lastDay));
  for (const part of medicationsBlockParts(lines.length, bottom)) {
    if (part.newPage) startPage(doc);
    const title = part.first === 0 ? medicationsBlockTitle : `${medicationsBlockTitle} (continued)`;
    drawBlock(doc, title, lines.slice(part.first, part.first + part.count), part.top);
  }
}

/** Draws the whole report into `doc`, a fresh US Letter document in points. */
export function drawReport(doc: jsPDF, { personName, readings, now, chart, homeBp, medications }: ReportInput) {
  drawHeader(doc);
  for (const line of summaryLines(personName, readings, now)) text(doc, line.text, 40, line.y, 10, ink);
  const chartHeight = drawChart(doc, chart);

  const newestFirst = oldestFirst(readings).reverse();
  const notes = newestFirst.map((reading) => noteLines(doc, reading));
  const parts = tableParts(
    notes.map((note) => rowHeight(note.length)),
    chartHeight,
  );
  parts.forEach((part, pageIndex) => {
    if (pageIndex > 0) doc.addPage();
    drawTableBox(doc, part.top, part.rowsHeight);
    let top = part.top + tableGeometry.headerBand;
    for (let index = part.first; index < part.first + part.count; index++) {
      drawRow(doc, newestFirst[index]!, notes[index]!, top, isBandedRow(index));
      top += rowHeight(notes[index]!.length);
    }
    drawFooter(doc);
  });
  const homeBottom = drawHomeBlock(doc, homeBp, parts);
  drawMedicationsBlock(doc, medications, readings, homeBottom);
}
