// The interface names commands only through the generated declarations, so a
// renamed or removed command fails to compile instead of failing at run time.
import { readFileSync, readdirSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { describe, expect, it } from "vitest";
import { Commands } from "./commands";

const SRC = join(__dirname, "..");
const GENERATED = join(__dirname, "commands.ts");

function sources(dir: string): string[] {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    if (statSync(path).isDirectory()) return sources(path);
    return /\.(ts|tsx)$/.test(name) && path !== GENERATED ? [path] : [];
  });
}

// (Event names are not checked: "burn_logs" is also the progress window's label.)
describe("command names", () => {
  const names = Object.values(Commands);

  it("are written as text only in the generated declarations", () => {
    const found: string[] = [];
    for (const file of sources(SRC)) {
      const text = readFileSync(file, "utf8");
      for (const name of names) {
        if (text.includes(`"${name}"`) || text.includes(`'${name}'`)) found.push(`${relative(SRC, file)}: ${name}`);
      }
    }
    expect(found).toEqual([]);
  });
});
