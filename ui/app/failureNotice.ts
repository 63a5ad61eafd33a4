import { codeMessage, nextStep, type FailureOrigin } from "./errorMessage";
import { monitorFailureCode } from "./monitorFailureCode";

/** A failed call as the user reads it. */
export interface FailureNotice {
  /** The advice for the failure, or the core's own text when there is none. */
  message: string;
  /** The core's own text under the advice, when it says more than a bare code. */
  detail: string | null;
}

const bareCode = /^[A-Z_]+$/;

/** A monitor exchange's text without a code still gets the advice for the code the core records for it. */
export function failureNotice(text: string, origin: FailureOrigin = {}): FailureNotice {
  const monitorCode = origin.family === "monitor" ? monitorFailureCode(text) : null;
  const message =
    codeMessage(text, origin) ?? (monitorCode && codeMessage(monitorCode, origin)) ?? nextStep(text, origin.family);
  if (message === null) return { message: text, detail: null };
  return { message, detail: bareCode.test(text) ? null : text };
}
