import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { failureText } from "./errorMessage";
import { useLatestCall } from "./useLatestCall";

/**
 * What `fetch` answers for `shown` (what the screen shows now: a person, a range, a week), loaded again
 * whenever `shown` changes and whenever `load` is called. A load asked for by an action that began before
 * `shown` changed (a sync) is for what is shown now, never for what was shown then; a late answer to an
 * older request is dropped.
 */
export function useShownLoad<Shown, Value>(shown: Shown, fetch: (shown: Shown) => Promise<Value>, initial: Value) {
  const [value, setValue] = useState(initial);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const call = useLatestCall();
  const latest = useRef({ shown, fetch });
  useLayoutEffect(() => {
    latest.current = { shown, fetch };
  });

  const load = useCallback(async () => {
    setLoading(true);
    setError(null);
    const { shown: request, fetch: ask } = latest.current;
    await call(() => ask(request), {
      done: (next) => {
        setValue(next);
        setLoading(false);
      },
      failed: (failure) => {
        setError(failureText(failure));
        setLoading(false);
      },
    });
  }, [call]);

  // `shown` is compared by its contents: a new object with the same members loads nothing.
  const shownKey = JSON.stringify(shown);
  useEffect(() => {
    void load();
  }, [load, shownKey]);

  return { value, loading, error, load };
}
