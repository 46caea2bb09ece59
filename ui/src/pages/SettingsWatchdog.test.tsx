// The progress watchdog on the settings page: its choices in both languages, the stored
// choice shown, and a new choice stored for the progress window's next run.

import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import { logger } from "../shell/logger";
import { readWatchdogSeconds } from "../progress/watchdogSetting";
import SettingsPage from "./SettingsPage";

const select = () => screen.getByTestId("watchdog-select");
const shown = () => select().querySelector(".ant-select-selection-item")?.textContent ?? null;

async function openChoices(): Promise<Element[]> {
  fireEvent.mouseDown(select().querySelector(".ant-select-selector")!);
  return waitFor(() => {
    const options = [...document.querySelectorAll(".ant-select-item-option")];
    if (options.length === 0) throw new Error("no choices yet");
    return options;
  });
}

describe("the progress watchdog setting", () => {
  beforeEach(async () => {
    fakeHost.answer(Commands.getAppVersion, async () => "1.2.0");
    window.localStorage.clear();
    vi.spyOn(logger, "info").mockImplementation(() => {});
    vi.spyOn(logger, "error").mockImplementation(() => {});
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    ["en", "Progress watchdog", ["Off", "10 s", "30 s", "1 min", "2 min", "5 min", "10 min", "30 min"]],
    ["zh-CN", "进度看门狗", ["关闭", "10 秒", "30 秒", "1 分钟", "2 分钟", "5 分钟", "10 分钟", "30 分钟"]],
  ])("offers its choices in %s", async (locale, label, choices) => {
    await act(() => i18n.changeLanguage(locale));
    render(<SettingsPage />);
    await screen.findByText(/Quarn 1\.2\.0/);
    expect(screen.getByText(label)).toBeInTheDocument();
    expect((await openChoices()).map((o) => o.textContent)).toEqual(choices);
  });

  it.each([
    [null, "2 min", 120],
    ["30", "30 s", 30],
    ["0", "Off", 0],
    // Anything else counts as the default.
    ["45", "2 min", 120],
    ["", "2 min", 120],
  ])("stored %j shows %s", async (stored, label, seconds) => {
    if (stored !== null) window.localStorage.setItem("progressWatchdog", stored);
    render(<SettingsPage />);
    await screen.findByText(/Quarn 1\.2\.0/);
    expect(shown()).toBe(label);
    expect(readWatchdogSeconds()).toBe(seconds);
  });

  it("stores a new choice at once", async () => {
    render(<SettingsPage />);
    await screen.findByText(/Quarn 1\.2\.0/);
    const option = (await openChoices()).find((o) => o.textContent === "10 s")!;
    fireEvent.click(option);
    await waitFor(() => expect(shown()).toBe("10 s"));
    expect(window.localStorage.getItem("progressWatchdog")).toBe("10");
    expect(readWatchdogSeconds()).toBe(10);
  });
});
