import { useState } from "react";
import { Button } from "../../app/components/Button";
import { FailureBox } from "../../app/components/FailureBox";
import { Panel } from "../../app/components/Panel";
import { StatusBadge } from "../../app/components/StatusBadge";
import type { PairedDevice, ScannedDevice } from "../../app/core/records";
import { failureText } from "../../app/errorMessage";
import { usePlatformTexts } from "../../app/platform/usePlatformTexts";
import { useFailure } from "../../app/useFailure";
import {
  pairedName,
  pairScanned,
  protocolLabel,
  scannedModelCode,
  scannedName,
  usableMonitors,
  pairingModeText,
} from "../devices/monitorRecords";
import { ScanOutcome } from "../devices/ScanOutcome";
import { useMonitorScan } from "../devices/useMonitorScan";
import { ScanAccessOverlay } from "./ScanAccessOverlay";
import { StepButtons } from "./StepButtons";

interface PairStepProps {
  devices: readonly PairedDevice[];
  onRefresh: () => Promise<void>;
  onBack: () => void;
  onContinue: () => void;
  onSkip: () => void;
}

export function PairStep({ devices, onRefresh, onBack, onContinue, onSkip }: PairStepProps) {
  const { pairFailureHint } = usePlatformTexts();
  const { notice } = useFailure();
  const { scanning, results, failure, nothingFound, scan, paired } = useMonitorScan();
  const [asking, setAsking] = useState(false);
  const [pairingId, setPairingId] = useState<string | null>(null);
  const [pairFailure, setPairFailure] = useState<string | null>(null);
  const usable = usableMonitors(devices);

  const startScan = () => {
    setAsking(false);
    setPairFailure(null);
    void scan();
  };

  const pair = async (device: ScannedDevice) => {
    setPairingId(device.ble_id);
    setPairFailure(null);
    try {
      const result = await pairScanned(device);
      if (result.success) {
        paired(result);
        // The monitor is paired whatever the reload says; the list catches up on the next one.
        await onRefresh().catch(() => undefined);
      } else {
        setPairFailure(result.message);
      }
    } catch (reason) {
      setPairFailure(failureText(reason));
    } finally {
      setPairingId(null);
    }
  };

  return (
    <Panel>
      <h2 className="text-lg font-semibold">Pair your Omron device</h2>
      <p className="mt-1 text-sm text-text-secondary">{pairingModeText}</p>
      <Button
        className="mt-4 w-full"
        loading={scanning}
        disabled={pairingId !== null}
        onClick={() => {
          if (!scanning) setAsking(true);
        }}
      >
        {scanning ? "Scanning..." : "Scan for devices"}
      </Button>
      <ScanOutcome failure={failure} nothingFound={nothingFound} />
      {pairFailure !== null && (
        <FailureBox notice={notice(pairFailure, { family: "monitor" })} hint={pairFailureHint} />
      )}
      {results.length > 0 && (
        <section className="mt-5">
          <h3 className="text-xs font-semibold tracking-wide text-text-secondary uppercase">Found nearby</h3>
          <ul className="mt-2 divide-y divide-border-light rounded-md border border-border-light">
            {results.map((device) => {
              const code = scannedModelCode(device);
              return (
                <li key={device.ble_id} className="flex flex-wrap items-center gap-3 px-3 py-2">
                  <div className="min-w-0 flex-1">
                    <div className="text-sm font-semibold break-words">{scannedName(device)}</div>
                    <div className="text-xs text-text-secondary">
                      {[
                        protocolLabel(device.protocol),
                        code && `Model: ${code}`,
                        device.rssi != null && `${device.rssi} dBm`,
                      ]
                        .filter(Boolean)
                        .join(" · ")}
                    </div>
                  </div>
                  {device.is_paired ? (
                    <StatusBadge variant="success">Paired</StatusBadge>
                  ) : (
                    <Button
                      size="sm"
                      loading={pairingId === device.ble_id}
                      disabled={pairingId !== null}
                      onClick={() => void pair(device)}
                    >
                      Pair
                    </Button>
                  )}
                </li>
              );
            })}
          </ul>
        </section>
      )}
      {usable.length > 0 && (
        <section className="mt-5">
          <h3 className="text-xs font-semibold tracking-wide text-text-secondary uppercase">Paired devices</h3>
          <ul className="mt-2 divide-y divide-border-light rounded-md border border-border-light">
            {usable.map((device) => (
              <li key={device.ble_id} className="flex flex-wrap items-center gap-3 px-3 py-2">
                <div className="min-w-0 flex-1">
                  <div className="text-sm font-semibold break-words">{pairedName(device)}</div>
                  {device.bound_person_name && (
                    <div className="text-xs text-text-secondary">Assigned to {device.bound_person_name}</div>
                  )}
                </div>
                <StatusBadge variant="success">Paired</StatusBadge>
              </li>
            ))}
          </ul>
        </section>
      )}
      <StepButtons
        onBack={onBack}
        ready={usable.length > 0}
        onContinue={onContinue}
        onSkip={onSkip}
        disabled={scanning || pairingId !== null}
      />
      <ScanAccessOverlay open={asking} onCancel={() => setAsking(false)} onContinue={startScan} />
    </Panel>
  );
}
