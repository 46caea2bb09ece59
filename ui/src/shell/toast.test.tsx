import { act, screen } from "@testing-library/react";
import { notification } from "antd";
import toast, { toastText } from "./toast";

describe("toastText", () => {
  it.each([
    [new Error("boom"), "boom"],
    ["plain", "plain"],
    [42, "42"],
    [null, "null"],
    [{ a: 1 }, '{"a":1}'],
  ])("%s -> %s", (value, text) => {
    expect(toastText(value)).toBe(text);
  });
});

describe("toast", () => {
  afterEach(() => {
    act(() => notification.destroy());
  });

  const notices = () => document.querySelectorAll(".ant-notification-notice");

  it("keeps only the latest notification on screen", async () => {
    await act(async () => toast.error("first failure"));
    expect(await screen.findByText("first failure")).toBeInTheDocument();
    await act(async () => toast.error(new Error("second failure")));
    expect(await screen.findByText("second failure")).toBeInTheDocument();
    await vi.waitFor(() => {
      expect(screen.queryByText("first failure")).toBeNull();
      expect(notices()).toHaveLength(1);
    });
  });

  it("places the notice top-right with a close button by default", async () => {
    await act(async () => toast.success("done"));
    const notice = (await screen.findByText("done")).closest(".ant-notification-notice")!;
    expect(notice.closest(".ant-notification-topRight")).not.toBeNull();
    expect(notice.querySelector(".ant-notification-notice-close")).not.toBeNull();
    expect(notice.classList.contains("ant-notification-notice-success")).toBe(true);
  });

  it("honours type, position and a hidden close button", async () => {
    await act(async () => toast.warning("careful", 1000, "bottom-left", 10, false));
    const notice = (await screen.findByText("careful")).closest(".ant-notification-notice")!;
    expect(notice.closest(".ant-notification-bottomLeft")).not.toBeNull();
    expect(notice.classList.contains("ant-notification-notice-warning")).toBe(true);
    expect(notice.querySelector(".ant-notification-notice-close")).toBeNull();
  });
});
