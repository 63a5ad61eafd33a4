import type { HomeCard } from "./core/records";

/**
 * The profile already named `name` to a reader: the same name in other letter case ("ann" beside
 * "Ann") names the same person. The store tells names apart by their bytes, so the forms ask first.
 */
export function sameNamedProfile(people: readonly HomeCard[], name: string): HomeCard | undefined {
  return people.find((person) => person.person_name.localeCompare(name, undefined, { sensitivity: "accent" }) === 0);
}

/** The refusal of a name another profile has, in the core's words for the same clash. */
export const nameTakenText = (person: HomeCard) => `A profile named '${person.person_name}' already exists.`;
