import { render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import i18n from "../shell/i18n";
import { HandsFreeCountdown } from "./HandsFreePanel";
import type { HandsFreeView } from "./useHandsFree";

const view = (patch: Partial<HandsFreeView>): HandsFreeView => ({
  active: true,
  supported: true,
  slots: ["ready"],
  countdownMs: null,
  held: false,
  cancel: () => {},
  follow: (run) => run(),
  ...patch,
});

describe("the hands-free line of the bottom bar", () => {
  it.each<[string, string, Partial<HandsFreeView>, string | null]>([
    // Rounded up: never "0.0 s" while it still waits.
    ["en", "counting down", { countdownMs: 1450 }, "Starting in 1.5 s. Click anywhere or Stop to cancel.Stop"],
    ["zh-CN", "counting down", { countdownMs: 2000 }, "2.0 秒后开始。点击任意处或“停止”取消。停 止"],
    ["en", "waiting", { slots: ["empty", "ready"] }, "Hands-free: waiting for every board to be connected."],
    ["en", "cancelled", { held: true }, "Count-down cancelled: it starts again when a board is put in."],
    ["en", "a run under way", { slots: ["flashing"] }, null],
    ["en", "turned off", { active: false, countdownMs: 1000 }, null],
  ])("%s, %s", async (language, _name, patch, text) => {
    await i18n.changeLanguage(language);
    const { container } = render(<HandsFreeCountdown view={view(patch)} />);
    expect(container.textContent === "" ? null : container.textContent).toBe(text);
    if (patch.countdownMs !== undefined && text) expect(screen.getByTestId("hands-free-stop")).toBeTruthy();
    await i18n.changeLanguage("en");
  });
});
