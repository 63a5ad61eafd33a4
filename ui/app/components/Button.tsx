import type { ButtonHTMLAttributes, ReactNode } from "react";
import { Spinner } from "./Spinner";

const variants = {
  primary: "bg-primary-600 text-white hover:bg-primary-700",
  secondary: "bg-white text-text-primary ring-1 ring-inset ring-gray-300 hover:bg-gray-50",
  ghost: "bg-transparent text-text-secondary hover:bg-primary-50 hover:text-primary-700",
  soft: "bg-primary-100 text-primary-700 hover:bg-primary-200",
  danger: "bg-danger text-white hover:bg-red-700",
} as const;

const sizes = { sm: "px-2.5 py-1.5 text-sm", md: "px-3.5 py-2 text-sm" } as const;

export type ButtonVariant = keyof typeof variants;

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: keyof typeof sizes;
  loading?: boolean;
  children: ReactNode;
}

export function Button({
  variant = "primary",
  size = "md",
  loading = false,
  disabled,
  className = "",
  type = "button",
  children,
  ...rest
}: ButtonProps) {
  return (
    <button
      type={type}
      disabled={disabled || loading}
      aria-busy={loading || undefined}
      className={`inline-flex items-center justify-center gap-2 rounded-md font-semibold whitespace-nowrap transition-colors focus-visible:outline-2 focus-visible:outline-offset-2 focus-visible:outline-primary-600 disabled:cursor-not-allowed disabled:opacity-70 ${variants[variant]} ${sizes[size]} ${className}`}
      {...rest}
    >
      {loading && <Spinner size="sm" tone={variant === "primary" || variant === "danger" ? "inverse" : "primary"} />}
      {children}
    </button>
  );
}
