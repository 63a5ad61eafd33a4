import type { CSSProperties } from "react";

export function Skeleton({ width, height, className = "" }: { width?: string; height: string; className?: string }) {
  const style: CSSProperties = { width, height };
  return <div aria-hidden="true" style={style} className={`animate-skeleton rounded-md bg-primary-100 ${className}`} />;
}
