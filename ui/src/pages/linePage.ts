// The Line page's state: what the last answer of the central database allows it to show.

import type { LineView } from "../records/yield";

export const LINE_REFRESH_MS = 10000;

export type LineState =
  | { kind: "loading" }
  /** The line as the central database has it. */
  | { kind: "line"; view: LineView }
  /** No central database is set: this station alone, from its own records. */
  | { kind: "station"; view: LineView }
  /**
   * The central database did not answer: this station alone, and the line as last read
   * (if it ever was), said to be old.
   */
  | { kind: "unreachable"; view: LineView; error: string; last: LineView | null }
  /** The backend failed the command itself. */
  | { kind: "failed"; error: string; last: LineView | null };

function lastLine(state: LineState): LineView | null {
  switch (state.kind) {
    case "line":
      return state.view;
    case "unreachable":
    case "failed":
      return state.last;
    default:
      return null;
  }
}

export function nextState(previous: LineState, answer: { view: LineView } | { error: string }): LineState {
  if ("error" in answer) return { kind: "failed", error: answer.error, last: lastLine(previous) };
  const { view } = answer;
  if (view.central === "ok") return { kind: "line", view };
  if (view.central === "none") return { kind: "station", view };
  return { kind: "unreachable", view, error: view.central_error ?? "", last: lastLine(previous) };
}
