import type { SVGProps } from "react";

/** The Bluetooth rune, drawn like the outline icon set the page uses elsewhere. */
export function BluetoothIcon(props: SVGProps<SVGSVGElement>) {
  return (
    <svg
      viewBox="0 0 24 24"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.5}
      strokeLinecap="round"
      strokeLinejoin="round"
      {...props}
    >
      <path d="M6.5 7.5 17 16.5l-5 4.5V3l5 4.5-10.5 9" />
    </svg>
  );
}
