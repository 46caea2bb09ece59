import { useEffect, useState } from "react";
import { formProblem } from "../progress/serialPrompt";

/**
 * A text a scanner types and ends with Enter (or typed by hand): what the field shows,
 * what is wrong with it, and `commit`, which takes it on Enter or when the field is left,
 * trimmed, unless it has a problem or is unchanged.
 */
export function useScannedText(value: string, onChange: (next: string) => void) {
  const [typed, setTyped] = useState(value);
  useEffect(() => setTyped(value), [value]);
  const trimmed = typed.trim();
  const problem = trimmed === "" ? null : formProblem(trimmed);
  const commit = () => {
    if (!problem && trimmed !== value) onChange(trimmed);
  };
  return { typed, setTyped, problem, commit };
}
