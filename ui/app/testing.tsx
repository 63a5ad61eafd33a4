import { render } from "@testing-library/react";
import type { ReactElement } from "react";
import { setTransport } from "./bridge/invoke";
import { createTestTransport } from "./bridge/testTransport";
import { NavigationProvider } from "./navigation/NavigationProvider";
import type { HomeCard } from "./core/records";

/** Renders a screen inside the navigation it needs, with commands answered by a test double. */
export function renderScreen(screen: ReactElement, handlers: Parameters<typeof createTestTransport>[0] = {}) {
  const core = createTestTransport(handlers);
  setTransport(core.transport);
  return { core, ...render(<NavigationProvider>{screen}</NavigationProvider>) };
}

export function card(personId: number, name: string, overrides: Partial<HomeCard> = {}): HomeCard {
  return {
    person_id: personId,
    person_name: name,
    latest: null,
    avg7: null,
    last_sync_attempt_at: null,
    last_sync_success_at: null,
    last_error_code: null,
    ...overrides,
  };
}
