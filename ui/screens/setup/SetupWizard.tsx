import { useState } from "react";
import { Button } from "../../app/components/Button";
import { Panel } from "../../app/components/Panel";
import type { HomeCard, PairedDevice } from "../../app/core/records";
import { Wordmark } from "../../app/Wordmark";
import { AssignStep } from "./AssignStep";
import { BluetoothStep } from "./BluetoothStep";
import { DoneStep } from "./DoneStep";
import { PairStep } from "./PairStep";
import { ProfilesStep } from "./ProfilesStep";
import { StepIndicator } from "./StepIndicator";
import { SyncStep } from "./SyncStep";
import { wizardStartStep, type WizardStep } from "./wizardStartStep";

interface SetupWizardProps {
  cards: readonly HomeCard[];
  devices: readonly PairedDevice[];
  onRefresh: () => Promise<void>;
  onComplete: () => void;
}

/** The first-run guide: people, Bluetooth, pairing, assigning, a first sync. */
export function SetupWizard({ cards, devices, onRefresh, onComplete }: SetupWizardProps) {
  // Decided once: later changes of the data do not move the user.
  const [step, setStep] = useState<WizardStep>(() => wizardStartStep(cards, devices));

  // Each step is mounted afresh, so its working state starts clean every time it is entered.
  const content = (() => {
    switch (step) {
      case 1:
        return <ProfilesStep people={cards} onRefresh={onRefresh} onContinue={() => setStep(2)} />;
      case 2:
        return <BluetoothStep onBack={() => setStep(1)} onContinue={() => setStep(3)} />;
      case 3:
        return (
          <PairStep
            devices={devices}
            onRefresh={onRefresh}
            onBack={() => setStep(2)}
            onContinue={() => setStep(4)}
            onSkip={onComplete}
          />
        );
      case 4:
        return (
          <AssignStep
            people={cards}
            devices={devices}
            onRefresh={onRefresh}
            onBack={() => setStep(3)}
            onContinue={() => setStep(5)}
            onSkip={onComplete}
          />
        );
      case 5:
        return (
          <SyncStep
            people={cards}
            devices={devices}
            onRefresh={onRefresh}
            onBack={() => setStep(4)}
            onContinue={() => setStep(6)}
          />
        );
      case 6:
        return <DoneStep onFinish={onComplete} />;
    }
  })();

  return (
    <main className="min-h-screen bg-surface px-4 py-10">
      <div className="mx-auto max-w-2xl space-y-6">
        <Panel className="flex flex-wrap items-start justify-between gap-x-4 gap-y-2">
          <div>
            <h1 className="flex flex-wrap items-center gap-x-2 text-3xl font-bold">
              Welcome to <Wordmark className="text-3xl font-bold" />
            </h1>
            <p className="mt-2 text-sm text-text-secondary">
              Let's set things up so you can track blood pressure readings.
            </p>
          </div>
          {/* Every step can be left: the rest is done from the screens any time. */}
          {step < 6 && (
            <Button size="sm" variant="ghost" onClick={onComplete}>
              Skip setup
            </Button>
          )}
        </Panel>
        <StepIndicator current={step} />
        <div key={step}>{content}</div>
      </div>
    </main>
  );
}
