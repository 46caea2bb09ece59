// The progress window reads the tool's lines from the same table of cases as the backend
// (tests/fixtures/tool_line_cases.json), so the two readers cannot drift apart.
import { describe, expect, it } from "vitest";
import table from "../../../tests/fixtures/tool_line_cases.json";
import { makeBoards, processLine } from "./lines";

interface LineCase {
  line?: string;
  progress: [number, number][];
  result: { board: number; success: boolean; uid: string; storage: string } | null;
}

describe("the shared table of tool lines", () => {
  const cases = (table.cases as LineCase[]).filter((c): c is LineCase & { line: string } => c.line !== undefined);

  it.each(cases.map((c) => [c.line, c] as const))("%s", (line, c) => {
    const before = makeBoards(20)!;
    const { boards, result } = processLine(before, line);
    const lastProgress = new Map(c.progress.map(([board, percent]) => [board, percent]));
    for (const [board, percent] of lastProgress) {
      expect(boards[board - 1].progress).toBe(percent);
    }
    if (c.result === null) {
      expect(result).toBeUndefined();
      return;
    }
    expect(result?.[1]).toBe(String(c.result.board));
    const row = boards[c.result.board - 1];
    expect(row.status).toBe(c.result.success ? "success" : "failed");
    expect(row.uid ?? "").toBe(c.result.uid);
    expect(row.storage ?? "").toBe(c.result.storage);
  });
});
