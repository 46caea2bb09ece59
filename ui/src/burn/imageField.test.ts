import { describe, expect, it } from "vitest";
import { dialogOptionsFor, entriesFromDialog, imageText, parseImageText } from "./imageField";

describe("image field text", () => {
  it.each<[string, string[]]>([
    ["/a/one ; /b/two;", ["/a/one", "/b/two"]],
    ["D:\\my images\\k2", ["D:\\my images\\k2"]],
    ["  ;  ; ", []],
    ["", []],
    ["a;;b", ["a", "b"]],
  ])("%j splits into %j", (text, paths) => {
    expect(parseImageText(text).map((e) => e.path)).toEqual(paths);
  });

  it("joins paths with '; ' and typed entries carry no name", () => {
    expect(imageText([{ path: "/a" }, { path: "/b", name: "b" }])).toBe("/a; /b");
    expect(parseImageText("/a")).toEqual([{ path: "/a" }]);
  });
});

describe("dialog", () => {
  it.each<[string | string[] | null, { path: string; name: string }[] | null]>([
    [null, null],
    [[], null],
    ["/home/u/imgs/k2", [{ path: "/home/u/imgs/k2", name: "k2" }]],
    ["D:\\pkg\\m300", [{ path: "D:\\pkg\\m300", name: "m300" }]],
    [["/x/a.img", "C:\\y/b.json"], [{ path: "/x/a.img", name: "a.img" }, { path: "C:\\y/b.json", name: "b.json" }]],
  ])("answer %j -> %j", (answer, entries) => {
    expect(entriesFromDialog(answer)).toEqual(entries);
  });

  it("asks for one directory, or for image files", () => {
    expect(dialogOptionsFor("directory")).toEqual({ directory: true, multiple: false, filters: [] });
    expect(dialogOptionsFor("files")).toEqual({
      directory: false,
      multiple: true,
      filters: [{ name: "Image Files", extensions: ["img", "json"] }],
    });
  });
});
