/** Hands bytes to the web view's own download, under `fileName`. */
export function downloadFile(bytes: Uint8Array<ArrayBuffer>, fileName: string, type: string) {
  const url = URL.createObjectURL(new Blob([bytes], { type }));
  const link = document.createElement("a");
  link.href = url;
  link.download = fileName;
  document.body.appendChild(link);
  try {
    link.click();
  } finally {
    link.remove();
    // The download reads the object after the click returns.
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  }
}
