// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { carryOverReload, takeReloadOutcome } from "./reloadOutcome";

describe("reloadOutcome", () => {
  it("hands the outcome to the next page once", () => {
    carryOverReload({ message: "Local data cleared.", detail: "A copy is kept in /b." });
    expect(takeReloadOutcome()).toEqual({ message: "Local data cleared.", detail: "A copy is kept in /b." });
    expect(takeReloadOutcome()).toBeNull();
  });

  it.each([
    ["text that is not JSON", "{"],
    ["a record without its detail", '{"message":"x"}'],
  ])("drops %s without failing the page", (_case, stored) => {
    sessionStorage.setItem("moravelle.reloadOutcome", stored);
    expect(takeReloadOutcome()).toBeNull();
    expect(sessionStorage.getItem("moravelle.reloadOutcome")).toBeNull();
  });
});
