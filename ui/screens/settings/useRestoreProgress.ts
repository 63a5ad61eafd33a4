import { useMemo } from "react";
import { getRestoreProgress } from "../../app/core/commands";
import { usePolled } from "../../app/usePolled";

/**
 * How far the restore has come, in percent, while its call is pending (`active`); null until the
 * core reports a figure.
 */
export function useRestoreProgress(active: boolean): number | null {
  const ask = useMemo(() => (active ? async () => (await getRestoreProgress()).percent : null), [active]);
  return usePolled(ask);
}
