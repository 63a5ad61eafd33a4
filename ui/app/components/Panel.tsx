import type { HTMLAttributes, ReactNode, Ref } from "react";

interface PanelProps extends HTMLAttributes<HTMLDivElement> {
  hoverable?: boolean;
  /** Without the inner space, for content that reaches the edges such as a table. */
  flush?: boolean;
  ref?: Ref<HTMLDivElement>;
  children: ReactNode;
}

export function Panel({ hoverable = false, flush = false, className = "", children, ...rest }: PanelProps) {
  return (
    <div
      className={`rounded-block border border-border-light bg-surface-card shadow-block ${flush ? "" : "p-5"} ${
        hoverable ? "cursor-pointer transition-colors hover:border-primary-200 hover:bg-gray-50" : ""
      } ${className}`}
      {...rest}
    >
      {children}
    </div>
  );
}
