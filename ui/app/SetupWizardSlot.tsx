import type { ReactNode } from "react";
import type { HomeCard, PairedDevice } from "./core/records";

interface SetupWizardSlotProps {
  cards: readonly HomeCard[];
  devices: readonly PairedDevice[];
  onRefresh: () => Promise<void>;
  onComplete: () => void;
  /** The frame, shown until the first-run wizard exists. */
  children: ReactNode;
}

/** Where the first-run wizard goes; until it is built, the frame stays in its place. */
export function SetupWizardSlot({ children }: SetupWizardSlotProps) {
  return <>{children}</>;
}
