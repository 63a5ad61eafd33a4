import { lazy, Suspense, useCallback, useRef, useState } from "react";
import { CalendarIcon } from "@heroicons/react/24/outline";
import { Button } from "../../app/components/Button";
import { EmptyState } from "../../app/components/EmptyState";
import { PageHeader } from "../../app/components/PageHeader";
import { Panel } from "../../app/components/Panel";
import { Skeleton } from "../../app/components/Skeleton";
import type { HomeCard } from "../../app/core/records";
import { formatCount, formatRelative, roundedMean } from "../../app/format";
import { measuredPulses, noPulse } from "../../app/pulse";
import { useNavigation } from "../../app/navigation/useNavigation";
import { usePdfExport } from "../../report/usePdfExport";
import { useFailure } from "../../app/useFailure";
import { useSyncProgress } from "../../app/useSyncProgress";
import { RangeSelector, type RangeDays } from "./RangeSelector";
import { MedicationsPanel } from "./medications/MedicationsPanel";
import { useChartChanges } from "./medications/useChartChanges";
import { ImportCsvButton } from "./readings/ImportCsvButton";
import { ReadingTasks, type ReadingTask } from "./readings/ReadingTasks";
import { useCsvExport } from "./readings/useCsvExport";
import { ReadingsTable } from "./ReadingsTable";
import { StatTile } from "../../app/components/StatTile";
import { usePersonReadings } from "./usePersonReadings";
import { usePersonSync } from "./usePersonSync";
import { MeasurementWeek } from "./week/MeasurementWeek";
import { useHomeWeek } from "./week/useHomeWeek";

// The chart library is most of the page's weight; the dashboard does not need it to appear.
const ReadingsChart = lazy(() => import("./ReadingsChart").then((module) => ({ default: module.ReadingsChart })));

interface PersonViewProps {
  card: HomeCard;
  hasAssignedMonitor: boolean;
  onDataChanged: () => Promise<void>;
}

function syncSubtitle(card: HomeCard, message: (code: string) => string): string {
  if (card.last_sync_success_at) return `Last synced ${formatRelative(card.last_sync_success_at)}`;
  if (card.last_error_code) return message(card.last_error_code);
  return "Not synced yet";
}

export function PersonView({ card, hasAssignedMonitor, onDataChanged }: PersonViewProps) {
  const { navigate } = useNavigation();
  const failure = useFailure();
  const [days, setDays] = useState<RangeDays>(7);
  const chartRef = useRef<HTMLDivElement>(null);
  const tableRef = useRef<HTMLDivElement>(null);
  const { readings, loading, error, load } = usePersonReadings(card.person_id, days);
  const week = useHomeWeek(card.person_id, card.latest?.taken_at.slice(0, 10) ?? null);
  const reloadWeek = week.load;
  const reloadShown = useCallback(async () => {
    await Promise.all([load(), reloadWeek()]);
  }, [load, reloadWeek]);
  const { isSyncing, sync } = usePersonSync(onDataChanged, reloadShown);
  // The chart marks the changes from its first day, however long ago that is.
  const chartChanges = useChartChanges(card.person_id, readings.at(-1)?.taken_at.slice(0, 10) ?? null);
  const { exporting, exportPdf } = usePdfExport(
    card.person_id,
    card.person_name,
    readings,
    chartRef,
    week.summary?.period_end,
  );
  const pulses = measuredPulses(readings);
  const { exporting: exportingCsv, exportCsv } = useCsvExport(card.person_id, card.person_name, days);
  const [task, setTask] = useState<ReadingTask | null>(null);
  // A changed reading may be the card's latest and moves the week; the cards failing to reload leaves both right.
  const reloadAll = useCallback(async () => {
    await Promise.allSettled([onDataChanged(), reloadShown()]);
  }, [onDataChanged, reloadShown]);
  const closeTask = () => {
    setTask(null);
    // Focus goes back to the row's menu once the dialog has left (its fade can outlast a frame on a busy
    // machine); a deleted row took its menu with it, and the table keeps focus instead.
    const giveUpAt = performance.now() + 2000;
    const refocus = () => {
      if (document.querySelector('[role="dialog"]') && performance.now() < giveUpAt)
        return void requestAnimationFrame(refocus);
      if (document.activeElement === document.body) tableRef.current?.focus({ preventScroll: true });
    };
    requestAnimationFrame(refocus);
  };
  const progress = useSyncProgress(isSyncing(card.person_id) ? { personId: card.person_id } : null);

  const primaryAction = (size: "sm" | "md") =>
    hasAssignedMonitor ? (
      <Button size={size} onClick={() => void sync(card.person_id)} loading={isSyncing(card.person_id)}>
        Sync now
      </Button>
    ) : (
      <Button size={size} onClick={() => navigate({ screen: "devices" })}>
        Add device
      </Button>
    );
  const exportButtons = (
    <>
      <Button
        size="sm"
        variant="secondary"
        onClick={() => void exportPdf()}
        loading={exporting}
        disabled={loading || readings.length === 0}
      >
        Export PDF
      </Button>
      <Button
        size="sm"
        variant="secondary"
        onClick={() => void exportCsv()}
        loading={exportingCsv}
        disabled={loading || readings.length === 0}
      >
        Export CSV
      </Button>
    </>
  );

  return (
    <>
      <PageHeader
        title={card.person_name}
        subtitle={progress ?? syncSubtitle(card, failure.message)}
        actions={
          <>
            {primaryAction("sm")}
            {exportButtons}
          </>
        }
      />
      <div className="mb-4 flex items-center gap-3">
        <RangeSelector value={days} onChange={setDays} />
        {!loading && !error && readings.length > 0 && (
          <span className="text-sm text-text-secondary">{formatCount(readings.length, "reading", "readings")}</span>
        )}
        <div className="ml-auto flex items-center gap-2">
          <Button size="sm" variant="secondary" onClick={() => setTask({ kind: "add" })}>
            Add reading
          </Button>
          <ImportCsvButton personId={card.person_id} personName={card.person_name} onImported={reloadAll} />
        </div>
      </div>
      {loading ? (
        <div className="space-y-4">
          <Panel>
            <Skeleton height="200px" />
          </Panel>
          <Panel className="space-y-3">
            {["90%", "85%", "80%", "75%", "70%"].map((width) => (
              <Skeleton key={width} height="1rem" width={width} />
            ))}
          </Panel>
        </div>
      ) : error !== null ? (
        <EmptyState
          title="Could not load readings"
          description={failure.message(error)}
          action={<Button onClick={() => void load()}>Retry</Button>}
        />
      ) : readings.length === 0 ? (
        <EmptyState
          icon={CalendarIcon}
          title={`No readings in the last ${days} days`}
          description={
            hasAssignedMonitor
              ? "No readings yet for this period. Sync your monitor to pull the latest readings."
              : "No device is assigned to this profile yet. Add a monitor to start collecting readings."
          }
          action={primaryAction("md")}
        />
      ) : (
        <div className="space-y-4">
          <div className="grid grid-cols-2 gap-4 md:grid-cols-4">
            <StatTile
              value={card.latest ? `${card.latest.systolic}/${card.latest.diastolic}` : "--/--"}
              label="Latest BP"
            />
            <StatTile value={roundedMean(readings.map((r) => r.systolic))} label="Avg systolic" />
            <StatTile value={roundedMean(readings.map((r) => r.diastolic))} label="Avg diastolic" />
            <StatTile value={pulses.length > 0 ? roundedMean(pulses) : noPulse} label="Avg pulse" />
          </div>
          <MeasurementWeek week={week} />
          <Panel ref={chartRef} data-chart-of={`${card.person_id}:${days}`}>
            <Suspense fallback={<Skeleton height="240px" />}>
              <ReadingsChart readings={readings} changes={chartChanges.value} />
            </Suspense>
          </Panel>
          <Panel flush>
            <ReadingsTable readings={readings} scrollRef={tableRef} onTask={setTask} />
          </Panel>
        </div>
      )}
      <div className="mt-4">
        <MedicationsPanel personId={card.person_id} onChanged={chartChanges.load} />
      </div>
      <ReadingTasks
        personId={card.person_id}
        personName={card.person_name}
        task={task}
        onClose={closeTask}
        onChanged={reloadAll}
      />
    </>
  );
}
