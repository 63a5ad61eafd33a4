import { useContext } from "react";
import { NavigationContext, type Navigation } from "./view";

/** The current view and the three ways to move; only inside a NavigationProvider. */
export function useNavigation(): Navigation {
  const navigation = useContext(NavigationContext);
  if (!navigation) throw new Error("useNavigation must be used within a NavigationProvider");
  return navigation;
}
