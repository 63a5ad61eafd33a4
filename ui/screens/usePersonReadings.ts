import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { getPersonReadings } from "../app/core/commands";
import type { PersonReading } from "../app/core/records";
import { failureText } from "../app/errorMessage";
import { useLatestCall } from "../app/useLatestCall";

/** The most rows the person view ever asks for. */
export const readingsLimit = 200;

/** A person's readings over the last `days` days; a late answer to an older request is dropped. */
export function usePersonReadings(personId: number, days: number) {
  const [readings, setReadings] = useState<PersonReading[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const call = useLatestCall();
  // A load asked for by an action that began before the person or range changed (a sync) is
  // for what is shown now, never for the earlier person.
  const shown = useRef({ personId, days });
  useLayoutEffect(() => {
    shown.current = { personId, days };
  }, [personId, days]);

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    await call(() => getPersonReadings(shown.current.personId, shown.current.days, readingsLimit), {
      done: (next) => {
        setReadings(next);
        setLoading(false);
      },
      failed: (failure) => {
        setError(failureText(failure));
        setLoading(false);
      },
    });
  }, [call]);

  useEffect(() => {
    void load();
  }, [load, personId, days]);

  return { readings, loading, error, load };
}
