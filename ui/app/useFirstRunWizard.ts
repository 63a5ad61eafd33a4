import { useCallback, useEffect, useState } from "react";

interface WizardFlags {
  showing: boolean;
  completed: boolean;
  triggered: boolean;
}

/**
 * Whether the first-run wizard fills the window. It opens by itself at most once per page life:
 * when the first load ends with nobody tracked. A load that failed says nothing about who is
 * tracked, so it opens no wizard: the frame shows the failure and its Retry instead.
 */
export function useFirstRunWizard(
  loading: boolean,
  loadError: string | null,
  peopleCount: number,
  reload: () => Promise<void>,
) {
  const [flags, setFlags] = useState<WizardFlags>({ showing: false, completed: false, triggered: false });
  const firstRun = !loading && loadError === null && peopleCount === 0;

  useEffect(() => {
    if (firstRun && !flags.completed && !flags.showing && !flags.triggered) {
      setFlags((current) => ({ ...current, showing: true, triggered: true }));
    }
  }, [firstRun, flags]);

  const finish = useCallback(() => {
    setFlags((current) => ({ ...current, completed: true, showing: false }));
    reload().catch(() => undefined);
  }, [reload]);

  const visible = !loading && !flags.completed && (flags.showing || (!flags.triggered && firstRun));
  return { visible, finish };
}
