import type { ReactNode } from "react";

const variants = {
  info: { box: "bg-primary-50 text-primary-700 border-primary-200", dot: "bg-primary-600" },
  success: { box: "bg-green-50 text-green-800 border-green-200", dot: "bg-green-600" },
  error: { box: "bg-red-50 text-red-800 border-red-200", dot: "bg-red-600" },
} as const;

export function Notice({ variant = "info", children }: { variant?: keyof typeof variants; children: ReactNode }) {
  const tone = variants[variant];
  return (
    <div
      role={variant === "error" ? "alert" : "status"}
      className={`flex items-center gap-2 rounded-block border px-3 py-2 text-sm font-medium ${tone.box}`}
    >
      <span aria-hidden="true" className={`size-2 shrink-0 rounded-full ${tone.dot}`} />
      <span>{children}</span>
    </div>
  );
}
