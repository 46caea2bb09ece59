import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { entriesFromDialog, imageText, lastPathComponent, parseImageText } from "./imageField";

// Path-like texts: pieces of letters, spaces and separators, the characters that matter here.
const pathText = fc.string({ unit: fc.constantFrom("a", "Z", "中", " ", "\t", "/", "\\", ".", ";", ":") });
// A path as a dialog answers it: no ";", no white space at either end, not empty.
const dialogPath = pathText
  .map((p) => p.replaceAll(";", "_").trim())
  .filter((p) => p !== "");

describe("the image field's text", () => {
  it("splits typed text into trimmed, non-empty pieces without ';'", () => {
    fc.assert(
      fc.property(pathText, (text) => {
        const entries = parseImageText(text);
        for (const { path } of entries) {
          expect(path).not.toBe("");
          expect(path).toBe(path.trim());
          expect(path).not.toContain(";");
        }
        // Nothing but separators and white space is lost.
        expect(entries.map((e) => e.path).join("").replace(/\s/g, "")).toBe(text.replace(/[;\s]/g, ""));
      }),
    );
  });

  it("reads back the entries it shows", () => {
    fc.assert(
      fc.property(fc.array(dialogPath, { maxLength: 6 }), (paths) => {
        const entries = entriesFromDialog(paths.length === 0 ? null : paths);
        const shown = imageText(entries ?? []);
        expect(parseImageText(shown).map((e) => e.path)).toEqual(paths);
      }),
    );
  });

  it("names each dialog entry by the text after its last separator", () => {
    fc.assert(
      fc.property(fc.array(pathText, { minLength: 1, maxLength: 4 }), (paths) => {
        const entries = entriesFromDialog(paths)!;
        entries.forEach((e, i) => {
          expect(e.path).toBe(paths[i]);
          expect(e.name).toBe(lastPathComponent(paths[i]));
          expect(paths[i].endsWith(e.name!)).toBe(true);
          expect(e.name).not.toMatch(/[\\/]/);
        });
      }),
    );
  });
});
