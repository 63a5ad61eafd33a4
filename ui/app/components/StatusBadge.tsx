import type { ReactNode } from "react";

const variants = {
  success: "bg-green-50 text-green-700 ring-green-600/20",
  warning: "bg-yellow-50 text-yellow-800 ring-yellow-600/25",
  danger: "bg-red-50 text-red-700 ring-red-600/20",
  neutral: "bg-primary-50 text-primary-700 ring-primary-200",
} as const;

export type StatusVariant = keyof typeof variants;

/** The pill every badge uses; `tone` takes any colour classes. */
export function Pill({ tone, children }: { tone: string; children: ReactNode }) {
  return (
    <span
      className={`inline-flex items-center rounded-full px-2 py-0.5 text-xs font-semibold whitespace-nowrap ring-1 ring-inset ${tone}`}
    >
      {children}
    </span>
  );
}

export function StatusBadge({ variant, children }: { variant: StatusVariant; children: ReactNode }) {
  return <Pill tone={variants[variant]}>{children}</Pill>;
}
