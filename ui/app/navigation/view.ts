import { createContext } from "react";

/** The unit of navigation: a screen and, for the person and profile screens, whose it is. */
export type View =
  | { screen: "home" }
  | { screen: "person"; personId: number }
  | { screen: "profile"; personId: number }
  | { screen: "profiles" }
  | { screen: "devices" }
  | { screen: "settings" };

export const homeView: View = { screen: "home" };

export interface Navigation {
  view: View;
  navigate: (next: View) => void;
  goBack: () => void;
  goHome: () => void;
}

export const NavigationContext = createContext<Navigation | null>(null);
