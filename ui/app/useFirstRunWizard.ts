import { useCallback, useEffect, useState } from "react";

interface WizardFlags {
  showing: boolean;
  completed: boolean;
  triggered: boolean;
}

/**
 * Whether the first-run wizard fills the window. It opens by itself at most once per page life:
 * when the first load ends with nobody tracked.
 */
export function useFirstRunWizard(loading: boolean, peopleCount: number, reload: () => Promise<void>) {
  const [flags, setFlags] = useState<WizardFlags>({ showing: false, completed: false, triggered: false });

  useEffect(() => {
    if (!loading && peopleCount === 0 && !flags.completed && !flags.showing && !flags.triggered) {
      setFlags((current) => ({ ...current, showing: true, triggered: true }));
    }
  }, [loading, peopleCount, flags]);

  const finish = useCallback(() => {
    setFlags((current) => ({ ...current, completed: true, showing: false }));
    reload().catch(() => undefined);
  }, [reload]);

  const visible = !loading && !flags.completed && (flags.showing || (!flags.triggered && peopleCount === 0));
  return { visible, finish };
}
