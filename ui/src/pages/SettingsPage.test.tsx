import { Commands } from "../host/commands";
import { act, configure, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { store } from "../host";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import { logger } from "../shell/logger";
import SettingsPage from "./SettingsPage";

function versionAnswer(answer: () => Promise<unknown>) {
  fakeHost.answer(Commands.getAppVersion, answer);
}

function selectedLevelText(): string | null {
  return document.querySelector(".ant-select-selection-item")?.textContent ?? null;
}

async function chooseLevel(text: string) {
  fireEvent.mouseDown(document.querySelector(".ant-select-selector") as Element);
  const option = await waitFor(() => {
    const el = [...document.querySelectorAll(".ant-select-item-option")].find(
      (o) => o.textContent === text,
    );
    if (!el) throw new Error(`no option ${text}`);
    return el;
  });
  fireEvent.click(option);
}

// A busy machine renders antd slowly; wait longer than the default second.
configure({ asyncUtilTimeout: 5000 });

describe("SettingsPage", () => {
  beforeEach(async () => {
    versionAnswer(async () => "1.2.0");
    // The central-records card asks for its settings and state.
    fakeHost.answer(Commands.getRecordsSettings, () => ({
      station: { value: "", from_system: false },
      connection: { value: "", from_system: false },
      has_password: false,
    }));
    fakeHost.answer(Commands.getRecordsStatus, () => ({ state: "off", waiting: 0, unreachable_since: null, last_error: null }));
    window.localStorage.clear();
    vi.restoreAllMocks();
    vi.spyOn(logger, "info").mockImplementation(() => {});
    logger.setLevel("info");
    await i18n.changeLanguage("en");
  });

  it.each([
    { stored: "debug", shown: "Debug", level: "debug", writes: [["logLevel", "debug"]] },
    { stored: "info", shown: "Info", level: "info", writes: [["logLevel", "info"]] },
    // An unknown stored name is taken unchanged, as the tool's -V will be.
    { stored: "verbose", shown: "verbose", level: "verbose", writes: [["logLevel", "verbose"]] },
    { stored: null, shown: "Info", level: "info", writes: [] },
  ])("stored level $stored: shows $shown and applies it", async ({ stored, shown, level, writes }) => {
    if (stored !== null) window.localStorage.setItem("logLevel", stored);
    const setItem = vi.spyOn(store, "setItem");
    render(<SettingsPage />);

    await waitFor(() => expect(selectedLevelText()).toBe(shown));
    expect(logger.getLevel()).toBe(level);
    expect(setItem.mock.calls).toEqual(writes);
  });

  it("choosing a level writes logLevel and sets the logger at once", async () => {
    render(<SettingsPage />);
    await screen.findByText("Quarn 1.2.0");

    await chooseLevel("Debug");
    await waitFor(() => expect(selectedLevelText()).toBe("Debug"));
    expect(window.localStorage.getItem("logLevel")).toBe("debug");
    expect(logger.getLevel()).toBe("debug");

    await chooseLevel("Info");
    await waitFor(() => expect(window.localStorage.getItem("logLevel")).toBe("info"));
    expect(logger.getLevel()).toBe("info");
  });

  it("a store that refuses writes still sets the logger", async () => {
    vi.spyOn(store, "setItem").mockImplementation(() => {
      throw new Error("quota exceeded");
    });
    const errors = vi.spyOn(logger, "error").mockImplementation(() => {});
    render(<SettingsPage />);
    await screen.findByText("Quarn 1.2.0");
    await chooseLevel("Debug");
    await waitFor(() => expect(logger.getLevel()).toBe("debug"));
    expect(selectedLevelText()).toBe("Debug");
    expect(errors).toHaveBeenCalledWith("Failed to save log level:", new Error("quota exceeded"));
  });

  it.each([
    { what: "answered", answer: async () => "1.2.0", heading: "Quarn 1.2.0" },
    {
      what: "failed",
      answer: async () => {
        throw new Error("boom");
      },
      heading: "Quarn Unknown",
    },
  ])("version card when the version is $what", async ({ answer, heading }) => {
    versionAnswer(answer);
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    render(<SettingsPage />);
    await waitFor(() => expect(screen.getByTestId("settings-version").textContent).toBe(heading));
    expect(vi.mocked(logger.info).mock.calls).toEqual(heading.endsWith("Unknown") ? [] : [["Version:", "1.2.0"]]);
    expect(errors.mock.calls).toEqual(heading.endsWith("Unknown") ? [["Failed to fetch version:", new Error("boom")]] : []);
  });

  it.each([
    { locale: "en", label: "Log Level", choices: ["Debug", "Info"] },
    { locale: "zh-CN", label: "日志级别", choices: ["调试", "信息"] },
  ])("level choices in $locale", async ({ locale, label, choices }) => {
    await act(() => i18n.changeLanguage(locale));
    render(<SettingsPage />);
    expect(screen.getByText(label)).toBeInTheDocument();
    fireEvent.mouseDown(document.querySelector(".ant-select-selector") as Element);
    await waitFor(() =>
      expect(
        [...document.querySelectorAll(".ant-select-item-option")].map((o) => o.textContent),
      ).toEqual(choices),
    );
  });
});
