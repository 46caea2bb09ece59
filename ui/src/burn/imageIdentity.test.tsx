import { Commands } from "../host/commands";
import { act, render, screen, waitFor } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import type { ImageIdentity } from "../records/api";
import i18n from "../shell/i18n";
import ImageIdentityLine from "./ImageIdentityLine";
import { useImageIdentity } from "./useImageIdentity";

const DIGEST = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";

const identity = (i: Partial<ImageIdentity>): ImageIdentity => ({
  dir_path: "/img/a",
  state: "computing",
  file_count: 3,
  total_bytes: 3 * 1024 * 1024,
  done_bytes: 0,
  digest: null,
  error: null,
  ...i,
});

function Field({ path }: { path: string }) {
  return <ImageIdentityLine identity={useImageIdentity(path)} />;
}

const line = () => screen.queryByTestId("image-identity");
const percentShown = () => screen.getByTestId("image-identity-progress").querySelector(".ant-progress-text")?.textContent;

describe("the image folder's identity on the burn page", () => {
  beforeEach(async () => {
    await act(() => i18n.changeLanguage("en"));
  });

  it("shows a bar while the folder is hashed, then the digest short with files and size", async () => {
    fakeHost.answer(Commands.getImageIdentity, (args) => identity({ dir_path: String(args.dirPath), done_bytes: 1024 * 1024 }));
    render(<Field path="/img/a" />);
    await waitFor(() => expect(line()?.getAttribute("data-state")).toBe("computing"));
    expect(fakeHost.invokedWith(Commands.getImageIdentity)).toEqual([{ dirPath: "/img/a" }]);
    expect(percentShown()).toBe("33%");

    act(() => fakeHost.fire("image_identity", identity({ done_bytes: 2 * 1024 * 1024 })));
    expect(percentShown()).toBe("66%");
    // Another folder's progress is not this one's.
    act(() => fakeHost.fire("image_identity", identity({ dir_path: "/img/b", done_bytes: 3 * 1024 * 1024 })));
    expect(percentShown()).toBe("66%");

    act(() => fakeHost.fire("image_identity", identity({ state: "ready", done_bytes: 3 * 1024 * 1024, digest: DIGEST })));
    expect(line()?.textContent).toBe("Image 9f86d081884c · 3 files · 3.0 MB");
    // A progress event that arrives late does not take the result back.
    act(() => fakeHost.fire("image_identity", identity({ done_bytes: 2 * 1024 * 1024 })));
    expect(line()?.getAttribute("data-state")).toBe("ready");
  });

  it.each([
    { name: "known at once", answer: identity({ state: "ready", digest: DIGEST, total_bytes: 1536, file_count: 1 }), text: "Image 9f86d081884c · 1 files · 1.5 KB" },
    { name: "not hashable", answer: identity({ state: "failed", error: "image folder: No such file or directory" }), text: "Image identity unavailable: image folder: No such file or directory" },
  ])("an identity $name", async ({ answer, text }) => {
    fakeHost.answer(Commands.getImageIdentity, () => answer);
    render(<Field path="/img/a" />);
    await waitFor(() => expect(line()?.textContent).toBe(text));
  });

  it("an answer for an earlier folder that arrives after the current folder's is not shown", async () => {
    const pending = new Map<string, (answer: ImageIdentity) => void>();
    fakeHost.answer(Commands.getImageIdentity, (args) => new Promise((resolve) => pending.set(String(args.dirPath), resolve)));
    const { rerender } = render(<Field path="/img/a" />);
    await waitFor(() => expect(pending.has("/img/a")).toBe(true));
    rerender(<Field path="/img/b" />);
    await waitFor(() => expect(pending.has("/img/b")).toBe(true));
    await act(async () => pending.get("/img/b")!(identity({ dir_path: "/img/b", state: "ready", digest: DIGEST })));
    expect(line()?.getAttribute("data-state")).toBe("ready");
    await act(async () => pending.get("/img/a")!(identity({ state: "failed", error: "image folder: No such file or directory" })));
    expect(line()?.textContent).toBe("Image 9f86d081884c · 3 files · 3.0 MB");
  });

  it("asks once typing rests, for the last path only; no folder, no line", async () => {
    fakeHost.answer(Commands.getImageIdentity, (args) => identity({ dir_path: String(args.dirPath), state: "ready", digest: DIGEST }));
    const { rerender } = render(<Field path="/i" />);
    rerender(<Field path="/im" />);
    rerender(<Field path="/img/b" />);
    await waitFor(() => expect(line()?.getAttribute("data-state")).toBe("ready"));
    expect(fakeHost.invokedWith(Commands.getImageIdentity)).toEqual([{ dirPath: "/img/b" }]);

    rerender(<Field path="" />);
    expect(line()).toBeNull();
    await act(() => new Promise((r) => setTimeout(r, 500)));
    expect(fakeHost.invokedWith(Commands.getImageIdentity)).toHaveLength(1);
    expect(fakeHost.listening.has("image_identity")).toBe(false);
  });
});
