import { useId } from "react";
import { ChevronLeftIcon, ChevronRightIcon } from "@heroicons/react/20/solid";
import { Button } from "../../../app/components/Button";
import { Panel } from "../../../app/components/Panel";
import { Skeleton } from "../../../app/components/Skeleton";
import type { HomeBpSummary, SessionMeans } from "../../../app/core/records";
import { errorMessage } from "../../../app/errorMessage";
import { formatAverage, formatCount, formatDate } from "../../../app/format";
import { outsideSessionsText, pressureText, readingsUsedText } from "../../../app/homeBpTexts";
import { pulseMean } from "../../../app/pulse";
import { StatTile } from "../../../app/components/StatTile";
import { HowToMeasure } from "./HowToMeasure";
import type { HomeWeek } from "./useHomeWeek";
import { WeekStatus } from "./WeekStatus";
import { WeekStrip } from "./WeekStrip";

const navButton =
  "flex size-8 items-center justify-center rounded-md text-text-secondary hover:bg-primary-50 hover:text-primary-700 disabled:cursor-not-allowed disabled:opacity-40 disabled:hover:bg-transparent";

function SessionTile({ label, session }: { label: string; session: SessionMeans | null }) {
  return session ? (
    <StatTile
      value={pressureText(session)}
      label={label}
      note={`${formatCount(session.count, "reading", "readings")}, pulse ${pulseMean(session.pulse, session.pulse_count, session.count, formatAverage)}`}
    />
  ) : (
    <StatTile value="--/--" label={label} note="No readings" />
  );
}

function WeekFigures({ summary }: { summary: HomeBpSummary }) {
  return (
    <div className="space-y-4">
      <WeekStatus summary={summary} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile
          value={summary.average ? pressureText(summary.average) : "--/--"}
          label="Home average"
          note={
            summary.average
              ? `pulse ${pulseMean(summary.average.pulse, summary.average.pulse_count, summary.readings_used, formatAverage)}`
              : undefined
          }
        />
        <SessionTile label="Morning" session={summary.morning} />
        <SessionTile label="Evening" session={summary.evening} />
      </div>
      <p className="text-sm text-text-secondary">{readingsUsedText(summary)}</p>
      {summary.outside_sessions > 0 && <p className="text-sm text-text-secondary">{outsideSessionsText(summary)}</p>}
      <WeekStrip summary={summary} />
    </div>
  );
}

/** The person's home-measurement week: status, session averages and the seven days, week by week. */
export function MeasurementWeek({ week }: { week: HomeWeek }) {
  const titleId = useId();
  const { summary, loading, error } = week;
  return (
    <Panel>
      <section aria-labelledby={titleId} aria-busy={loading || undefined}>
        <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
          <h2 id={titleId} className="text-base font-semibold">
            Home blood pressure
          </h2>
          <div className="flex items-center gap-1">
            <button
              type="button"
              className={navButton}
              aria-label="Previous week"
              disabled={loading || !summary}
              onClick={week.showEarlier}
            >
              <ChevronLeftIcon className="size-5" aria-hidden="true" />
            </button>
            <span className="min-w-40 text-center text-sm font-medium">
              {summary ? `Week ending ${formatDate(summary.period_end)}` : "Week ending …"}
            </span>
            <button
              type="button"
              className={navButton}
              aria-label="Next week"
              disabled={loading || !week.hasLater}
              onClick={week.showLater}
            >
              <ChevronRightIcon className="size-5" aria-hidden="true" />
            </button>
          </div>
        </div>
        {loading ? (
          <div className="space-y-3">
            <Skeleton height="3.25rem" />
            <Skeleton height="4.5rem" />
            <Skeleton height="5rem" />
          </div>
        ) : error !== null ? (
          <div className="flex flex-wrap items-center gap-3 text-sm">
            <p role="alert" className="text-red-800">
              Could not load the home week: {errorMessage(error)}
            </p>
            <Button size="sm" variant="secondary" onClick={() => void week.load()}>
              Retry
            </Button>
          </div>
        ) : (
          summary && <WeekFigures summary={summary} />
        )}
        {/* Outside the figures, so that it stays open while another week loads. */}
        {summary && <HowToMeasure summary={summary} />}
      </section>
    </Panel>
  );
}
