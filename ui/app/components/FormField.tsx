import type { ReactNode } from "react";

/** The frame every form control shares: light border, and an indigo ring while focused. */
export const fieldFrame =
  "rounded-md border border-border bg-white text-sm focus:border-primary-500 focus:outline-none focus:ring-2 focus:ring-primary-200";

/** A full-width text input or text area under its label. */
export const inputClass = `mt-1 block w-full px-3 py-2 text-text-primary ${fieldFrame}`;

interface FormFieldProps {
  label: string;
  /** The id of the control the label names. */
  htmlFor: string;
  className?: string;
  /** Marks the label with "*"; the control says so to assistive technology itself. */
  required?: boolean;
  children: ReactNode;
}

/** A control with its small upper-case label above it. */
export function FormField({ label, htmlFor, className = "", required = false, children }: FormFieldProps) {
  return (
    <div className={className}>
      <label htmlFor={htmlFor} className="text-xs font-semibold tracking-wide text-text-secondary uppercase">
        {label}
        {required && (
          <span aria-hidden="true" className="text-danger">
            {" *"}
          </span>
        )}
      </label>
      {children}
    </div>
  );
}
