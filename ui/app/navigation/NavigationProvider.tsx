import { useCallback, useMemo, useState, type ReactNode } from "react";
import { homeView, NavigationContext, type Navigation, type View } from "./view";

interface Stack {
  view: View;
  history: View[];
}

/** Holds the current view and the views before it; page memory only, a reload starts at home. */
export function NavigationProvider({ children }: { children: ReactNode }) {
  const [stack, setStack] = useState<Stack>({ view: homeView, history: [] });

  const navigate = useCallback((next: View) => {
    setStack(({ view, history }) => ({ view: next, history: [...history, view] }));
  }, []);
  const goBack = useCallback(() => {
    setStack(({ history }) => {
      const previous = history.at(-1);
      return previous ? { view: previous, history: history.slice(0, -1) } : { view: homeView, history };
    });
  }, []);
  const goHome = useCallback(() => setStack({ view: homeView, history: [] }), []);

  const value = useMemo<Navigation>(
    () => ({ view: stack.view, navigate, goBack, goHome }),
    [stack.view, navigate, goBack, goHome],
  );
  return <NavigationContext.Provider value={value}>{children}</NavigationContext.Provider>;
}
