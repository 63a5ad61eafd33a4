import type { Medication } from "../../../app/core/records";
import { ChangeDoseDialog } from "./ChangeDoseDialog";
import { DeleteMedicationDialog } from "./DeleteMedicationDialog";
import { MedicationDialog } from "./MedicationDialog";
import { StopMedicationDialog } from "./StopMedicationDialog";

/** What the panel is doing to a person's medications: adding one, or a period's dose change, stop, edit or deletion. */
export type MedicationTask =
  | { kind: "add" }
  | { kind: "change"; period: Medication }
  | { kind: "stop"; period: Medication }
  | { kind: "edit"; period: Medication }
  | { kind: "delete"; period: Medication };

interface MedicationTasksProps {
  personId: number;
  task: MedicationTask | null;
  onClose: () => void;
  /** Reloads what shows the medications once one has changed. */
  onChanged: () => Promise<void>;
}

/** The dialog of the task at hand, fresh for each task. */
export function MedicationTasks({ personId, task, onClose, onChanged }: MedicationTasksProps) {
  switch (task?.kind) {
    case "add":
      return <MedicationDialog personId={personId} onClose={onClose} onSaved={onChanged} />;
    case "edit":
      return <MedicationDialog personId={personId} period={task.period} onClose={onClose} onSaved={onChanged} />;
    case "change":
      return <ChangeDoseDialog period={task.period} onClose={onClose} onSaved={onChanged} />;
    case "stop":
      return <StopMedicationDialog period={task.period} onClose={onClose} onSaved={onChanged} />;
    case "delete":
      return <DeleteMedicationDialog period={task.period} onClose={onClose} onDeleted={onChanged} />;
    default:
      return null;
  }
}
