import { codeMessage, nextStep, type PlatformAdvice } from "./errorMessage";
import { monitorFailureCode } from "./monitorFailureCode";

/** A failed call as the user reads it. */
export interface FailureNotice {
  /** The advice for the failure, or the core's own text when there is none. */
  message: string;
  /** The core's own text under the advice, when it says more than a bare code. */
  detail: string | null;
}

export interface FailureSource {
  advice?: PlatformAdvice;
  /** A monitor exchange failed: a text without a code still gets the advice for the code the core records for it. */
  fromMonitor?: boolean;
}

const bareCode = /^[A-Z_]+$/;

export function failureNotice(text: string, { advice = {}, fromMonitor = false }: FailureSource = {}): FailureNotice {
  const monitorCode = fromMonitor ? monitorFailureCode(text) : null;
  const message = codeMessage(text, advice) ?? (monitorCode && codeMessage(monitorCode, advice)) ?? nextStep(text);
  if (message === null) return { message: text, detail: null };
  return { message, detail: bareCode.test(text) ? null : text };
}
