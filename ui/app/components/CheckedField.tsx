import { useId, type ReactNode } from "react";
import { FormField, inputClass } from "./FormField";

/** What a checked field's control carries: its id, and its error for assistive technology. */
export interface CheckedControlProps {
  id: string;
  "aria-invalid": true | undefined;
  "aria-describedby": string | undefined;
  "aria-required": true | undefined;
  className: string;
}

interface CheckedFieldProps {
  label: string;
  /** Why the core refused the value; shown under the control. */
  error: string | undefined;
  className?: string;
  required?: boolean;
  children: (control: CheckedControlProps) => ReactNode;
}

/** A labelled control whose refusal is written beside it, in red, and tied to it for screen readers. */
export function CheckedField({ label, error, className = "", required = false, children }: CheckedFieldProps) {
  const id = useId();
  const errorId = `${id}-error`;
  return (
    <FormField label={label} htmlFor={id} className={className} required={required}>
      {children({
        id,
        "aria-invalid": error !== undefined || undefined,
        "aria-describedby": error ? errorId : undefined,
        "aria-required": required || undefined,
        className: `${inputClass} ${error !== undefined ? "border-danger" : ""}`,
      })}
      {error && (
        <p id={errorId} className="mt-1 text-xs font-medium text-danger">
          {error}
        </p>
      )}
    </FormField>
  );
}
