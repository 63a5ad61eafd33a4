import { useEffect, useState } from "react";
import { getRestoreProgress } from "../../app/core/commands";

const pollInterval = 400;

/**
 * How far the restore has come, in percent, while its call is pending (`active`), asked of the
 * core every few hundred milliseconds; null until the core reports a figure.
 */
export function useRestoreProgress(active: boolean): number | null {
  const [percent, setPercent] = useState<number | null>(null);

  useEffect(() => {
    if (!active) return;
    let gone = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const answer = await getRestoreProgress();
        if (gone) return;
        setPercent(answer.percent);
      } catch {
        // A missed answer only delays the next figure.
      }
      if (!gone) timer = setTimeout(poll, pollInterval);
    };
    void poll();
    return () => {
      gone = true;
      clearTimeout(timer);
      setPercent(null);
    };
  }, [active]);

  return active ? percent : null;
}
