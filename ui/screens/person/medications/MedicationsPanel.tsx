import { useCallback, useId, useState } from "react";
import { Button } from "../../../app/components/Button";
import { Notice } from "../../../app/components/Notice";
import { Panel } from "../../../app/components/Panel";
import { RowMenu } from "../../../app/components/RowMenu";
import { Skeleton } from "../../../app/components/Skeleton";
import type { Medication, MedicationChange } from "../../../app/core/records";
import { errorMessage } from "../../../app/errorMessage";
import { formatDate } from "../../../app/format";
import {
  beforeAfterText,
  changeText,
  medicationText,
  periodDatesText,
  scheduleText,
} from "../../../app/medicationTexts";
import { MedicationTasks, type MedicationTask } from "./MedicationTasks";
import { useMedications } from "./useMedications";

interface MedicationsPanelProps {
  personId: number;
  /** Runs after a medication was stored, for what else shows the medications (the chart). */
  onChanged: () => Promise<void>;
}

function Heading({ children }: { children: string }) {
  return <h3 className="mb-2 text-xs font-semibold tracking-wide text-text-secondary uppercase">{children}</h3>;
}

type PeriodAction = Exclude<MedicationTask["kind"], "add">;

const actionLabels: Record<PeriodAction, string> = {
  change: "Change dose…",
  stop: "Stop…",
  edit: "Edit…",
  delete: "Delete…",
};

interface PeriodRowProps {
  period: Medication;
  actions: readonly PeriodAction[];
  onTask: (task: MedicationTask) => void;
}

function PeriodRow({ period, actions, onTask }: PeriodRowProps) {
  return (
    <li className="flex items-start justify-between gap-3 py-2">
      <div className="min-w-0 text-sm">
        <p>
          <span className="font-semibold">{period.name}</span> {period.dose}
          <span className="text-text-secondary">
            {" "}
            · {scheduleText(period.schedule)} · {periodDatesText(period)}
          </span>
        </p>
        {period.note && <p className="text-xs text-text-secondary">{period.note}</p>}
      </div>
      <RowMenu
        label={`Actions for ${medicationText(period)}`}
        items={actions.map((kind) => ({ label: actionLabels[kind], onSelect: () => onTask({ kind, period }) }))}
      />
    </li>
  );
}

function ChangeRow({ change }: { change: MedicationChange }) {
  return (
    <li className="py-2 text-sm">
      <p>
        <span className="font-semibold tabular-nums">{formatDate(change.date)}</span> {changeText(change)}
      </p>
      <p className="text-text-secondary tabular-nums">{beforeAfterText(change)}</p>
    </li>
  );
}

/** What the person takes now, the changes of the last 12 months with the readings around them, and what was taken before. */
export function MedicationsPanel({ personId, onChanged }: MedicationsPanelProps) {
  const titleId = useId();
  const { value, loading, error, load } = useMedications(personId);
  const [task, setTask] = useState<MedicationTask | null>(null);
  const reload = useCallback(async () => {
    await Promise.allSettled([load(), onChanged()]);
  }, [load, onChanged]);

  const current = value.periods.filter((period) => period.stopped_on === null);
  const earlier = value.periods.filter((period) => period.stopped_on !== null);

  return (
    <Panel>
      <section aria-labelledby={titleId} aria-busy={loading || undefined}>
        <div className="mb-4 flex flex-wrap items-center justify-between gap-2">
          <h2 id={titleId} className="text-base font-semibold">
            Medications
          </h2>
          <Button size="sm" variant="secondary" onClick={() => setTask({ kind: "add" })}>
            Add medication
          </Button>
        </div>
        {loading ? (
          <div className="space-y-3">
            <Skeleton height="1rem" width="60%" />
            <Skeleton height="1rem" width="80%" />
          </div>
        ) : error !== null ? (
          <div className="flex flex-wrap items-center gap-3">
            <Notice variant="error">{errorMessage(error)}</Notice>
            <Button size="sm" variant="secondary" onClick={() => void load()}>
              Load medications again
            </Button>
          </div>
        ) : (
          <div className="space-y-5">
            <div>
              <Heading>Taken now</Heading>
              {current.length === 0 ? (
                <p className="text-sm text-text-secondary">No medication is recorded as taken now.</p>
              ) : (
                <ul className="divide-y divide-border-light">
                  {current.map((period) => (
                    <PeriodRow
                      key={period.medication_id}
                      period={period}
                      actions={["change", "stop", "edit", "delete"]}
                      onTask={setTask}
                    />
                  ))}
                </ul>
              )}
            </div>
            <div>
              <Heading>Changes in the last 12 months</Heading>
              {value.changes.length === 0 ? (
                <p className="text-sm text-text-secondary">No changes in the last 12 months.</p>
              ) : (
                <ul className="divide-y divide-border-light">
                  {value.changes.map((change, i) => (
                    <ChangeRow key={`${change.date}-${change.kind}-${change.name}-${i}`} change={change} />
                  ))}
                </ul>
              )}
              <p className="mt-2 text-xs text-text-secondary">
                Each average is the home-measurement week before the change and the latest complete week from 14 days
                after it, before any later change.
              </p>
            </div>
            {earlier.length > 0 && (
              <div>
                <Heading>Earlier</Heading>
                <ul className="divide-y divide-border-light">
                  {earlier.map((period) => (
                    <PeriodRow
                      key={period.medication_id}
                      period={period}
                      actions={["edit", "delete"]}
                      onTask={setTask}
                    />
                  ))}
                </ul>
              </div>
            )}
          </div>
        )}
      </section>
      <MedicationTasks personId={personId} task={task} onClose={() => setTask(null)} onChanged={reload} />
    </Panel>
  );
}
