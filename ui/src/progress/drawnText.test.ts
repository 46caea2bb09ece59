import { describe, expect, it } from "vitest";
import { drawnText } from "./drawnText";

describe("drawnText", () => {
  it.each([
    ["a plain line", "Board 1 burn progress 5%\n", "Board 1 burn progress 5%\n"],
    ["a line rewritten in place keeps its final CR", "Board 1 burn progress 5%\r", "Board 1 burn progress 5%\r"],
    ["a CR LF ending stays", "done\r\n", "done\r\n"],
    ["a burst of rewrites breaks at each CR", "58%\r59%\r61%\n", "58%\n59%\n61%\n"],
    ["two boards glued by a CR", "Board 1 burn progress 99%\rBoard 3 burn progress 50%\n", "Board 1 burn progress 99%\nBoard 3 burn progress 50%\n"],
    ["a CR before a CR LF ending", "a\r\r\n", "a\n\r\n"],
    ["the exit-code line has no terminator", "Process terminated, exit code: 0", "Process terminated, exit code: 0"],
  ])("%s", (_name, message, drawn) => {
    expect(drawnText(message)).toBe(drawn);
  });
});
