import { useEffect, useState } from "react";

const pollInterval = 400;

/**
 * What `ask` answers, asked of the core every few hundred milliseconds while a call is pending
 * (`ask` null when none is); null until the first answer. `ask` must keep its identity between
 * renders (memoised), as a new one starts the polling afresh.
 */
export function usePolled<T>(ask: (() => Promise<T | null>) | null): T | null {
  const [value, setValue] = useState<T | null>(null);

  useEffect(() => {
    if (!ask) return;
    let gone = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      try {
        const answer = await ask();
        if (gone) return;
        setValue(answer);
      } catch {
        // A missed answer only delays the next.
      }
      if (!gone) timer = setTimeout(poll, pollInterval);
    };
    void poll();
    return () => {
      gone = true;
      clearTimeout(timer);
      setValue(null);
    };
  }, [ask]);

  return ask ? value : null;
}
