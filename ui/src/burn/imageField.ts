// The image directory field: its text, typed text, and dialog answers.

import type { DialogOptions } from "../host";
import type { ImageEntry } from "./settings";

const IMAGE_TEXT_SEPARATOR = "; ";

export function imageText(imgFiles: readonly ImageEntry[]): string {
  return imgFiles.map((e) => e.path).join(IMAGE_TEXT_SEPARATOR);
}

/** Typed text: split at ";", trimmed, empty pieces dropped. */
export function parseImageText(text: string): ImageEntry[] {
  return text
    .split(";")
    .map((p) => p.trim())
    .filter((p) => p !== "")
    .map((path) => ({ path }));
}

/** The text after the last slash or backslash. */
export function lastPathComponent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
}

export function dialogOptionsFor(imageFileType: string): DialogOptions {
  return imageFileType === "directory"
    ? { directory: true, multiple: false, filters: [] }
    : {
        directory: false,
        multiple: true,
        filters: [{ name: "Image Files", extensions: ["img", "json"] }],
      };
}

/** Entries for a dialog answer, or null when the dialog was cancelled. */
export function entriesFromDialog(answer: string | string[] | null | undefined): ImageEntry[] | null {
  if (answer === null || answer === undefined) return null;
  const paths = Array.isArray(answer) ? answer : [answer];
  // Nothing chosen is a cancel: it must not empty the list.
  if (paths.length === 0) return null;
  return paths.map((path) => ({ path, name: lastPathComponent(path) }));
}
