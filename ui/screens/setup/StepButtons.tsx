import { Button } from "../../app/components/Button";

interface StepButtonsProps {
  onBack: () => void;
  /** "Continue" (primary) when the step is done, else "Skip for now" (ghost). */
  ready: boolean;
  onContinue: () => void;
  onSkip: () => void;
  disabled?: boolean;
}

/** "Back" at the left; at the right either "Continue" or "Skip for now". */
export function StepButtons({ onBack, ready, onContinue, onSkip, disabled = false }: StepButtonsProps) {
  return (
    <div className="mt-6 flex items-center justify-between">
      <Button variant="ghost" onClick={onBack} disabled={disabled}>
        Back
      </Button>
      {ready ? (
        <Button onClick={onContinue} disabled={disabled}>
          Continue
        </Button>
      ) : (
        <Button variant="ghost" onClick={onSkip} disabled={disabled}>
          Skip for now
        </Button>
      )}
    </div>
  );
}
