import { initialOf } from "./format";

const sizes = { sm: "size-7 text-xs", md: "size-8 text-sm", lg: "size-11 text-lg" } as const;

/** A round indigo avatar with a person's initial. */
export function Avatar({ name, size = "md" }: { name: string; size?: keyof typeof sizes }) {
  return (
    <span
      aria-hidden="true"
      className={`flex shrink-0 items-center justify-center rounded-full bg-indigo-600 font-semibold text-white ${sizes[size]}`}
    >
      {initialOf(name)}
    </span>
  );
}
