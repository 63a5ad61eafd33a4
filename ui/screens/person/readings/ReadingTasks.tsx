import type { PersonReading } from "../../../app/core/records";
import { DeleteReadingDialog } from "./DeleteReadingDialog";
import { NoteDialog } from "./NoteDialog";
import { ReadingDialog } from "./ReadingDialog";

/** What the person view is doing to its readings: adding one, or a row's note, edit or deletion. */
export type ReadingTask =
  | { kind: "add" }
  | { kind: "note"; reading: PersonReading }
  | { kind: "edit"; reading: PersonReading }
  | { kind: "delete"; reading: PersonReading };

interface ReadingTasksProps {
  personId: number;
  personName: string;
  task: ReadingTask | null;
  onClose: () => void;
  /** Reloads what shows the readings once one has changed. */
  onChanged: () => Promise<void>;
}

/** The dialog of the task at hand, fresh for each task. */
export function ReadingTasks({ personId, personName, task, onClose, onChanged }: ReadingTasksProps) {
  switch (task?.kind) {
    case "add":
      return <ReadingDialog personId={personId} personName={personName} onClose={onClose} onSaved={onChanged} />;
    case "edit":
      return (
        <ReadingDialog
          personId={personId}
          personName={personName}
          reading={task.reading}
          onClose={onClose}
          onSaved={onChanged}
        />
      );
    case "note":
      return <NoteDialog reading={task.reading} onClose={onClose} onSaved={onChanged} />;
    case "delete":
      return <DeleteReadingDialog reading={task.reading} onClose={onClose} onDeleted={onChanged} />;
    default:
      return null;
  }
}
