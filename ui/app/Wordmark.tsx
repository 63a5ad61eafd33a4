export const productName = "Moravelle";

/** The product name in two tones, with the "Beta" pill. */
export function Wordmark({ className = "text-xl" }: { className?: string }) {
  return (
    <span className="inline-flex items-center gap-2">
      {/* A logo: read as its name, and its two tones are not text colours to check. */}
      <span role="img" aria-label={productName} className={`font-semibold tracking-tight ${className}`}>
        <span className="text-indigo-700">{productName.slice(0, 4)}</span>
        <span className="text-gray-400">{productName.slice(4)}</span>
      </span>
      <span className="rounded-full bg-amber-100 px-2 py-0.5 text-[0.625rem] font-semibold tracking-wide text-amber-800 uppercase">
        Beta
      </span>
    </span>
  );
}
