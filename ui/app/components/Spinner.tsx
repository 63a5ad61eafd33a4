const sizes = { sm: "size-4", md: "size-5", lg: "size-8" } as const;
// On a filled button the primary ring would vanish into the fill.
const tones = { primary: "border-primary-600", inverse: "border-white" } as const;

interface SpinnerProps {
  size?: keyof typeof sizes;
  tone?: keyof typeof tones;
}

export function Spinner({ size = "md", tone = "primary" }: SpinnerProps) {
  return (
    <span
      role="status"
      aria-label="Loading"
      className={`inline-block shrink-0 animate-spin rounded-full border-2 border-t-transparent [animation-duration:1s] ${tones[tone]} ${sizes[size]}`}
    />
  );
}
