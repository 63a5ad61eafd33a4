import { act, renderHook } from "@testing-library/react";
import type { ReactNode } from "react";
import { describe, expect, it } from "vitest";
import { NavigationProvider } from "./NavigationProvider";
import { useNavigation } from "./useNavigation";
import type { View } from "./view";

const wrapper = ({ children }: { children: ReactNode }) => <NavigationProvider>{children}</NavigationProvider>;

type Step = ["navigate", View] | ["goBack"] | ["goHome"];

describe("navigation", () => {
  it.each<[string, Step[], View]>([
    ["starts at home", [], { screen: "home" }],
    ["goBack with an empty history shows home", [["goBack"]], { screen: "home" }],
    [
      "goBack returns to the view before",
      [["navigate", { screen: "profiles" }], ["navigate", { screen: "person", personId: 3 }], ["goBack"]],
      { screen: "profiles" },
    ],
    [
      "navigating to the shown view appends it again",
      [["navigate", { screen: "devices" }], ["navigate", { screen: "devices" }], ["goBack"]],
      { screen: "devices" },
    ],
    [
      "a repeated view still unwinds to home",
      [["navigate", { screen: "devices" }], ["navigate", { screen: "devices" }], ["goBack"], ["goBack"]],
      { screen: "home" },
    ],
    [
      "goHome empties the history",
      [["navigate", { screen: "profiles" }], ["navigate", { screen: "settings" }], ["goHome"], ["goBack"]],
      { screen: "home" },
    ],
  ])("%s", (_case, steps, expected) => {
    const { result } = renderHook(() => useNavigation(), { wrapper });
    for (const [action, view] of steps) {
      act(() => (action === "navigate" ? result.current.navigate(view) : result.current[action]()));
    }
    expect(result.current.view).toEqual(expected);
  });

  it("fails outside the provider", () => {
    expect(() => renderHook(() => useNavigation())).toThrow("useNavigation must be used within a NavigationProvider");
  });
});
