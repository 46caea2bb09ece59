import { Commands } from "../host/commands";
import { render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { act } from "react";
import { fakeHost } from "../host/fakeHost";
import i18n from "./i18n";
import logger from "./logger";
import MainLayout from "./MainLayout";

vi.mock("../burn/BurnPage", () => ({ default: () => <div>burn-page</div> }));
vi.mock("../pages/SettingsPage", () => ({ default: () => <div>settings-page</div> }));
vi.mock("../pages/DriversPage", () => ({ default: () => <div>drivers-page</div> }));
vi.mock("../pages/HistoryPage", () => ({ default: () => <div>history-page</div> }));
vi.mock("../pages/LinePage", () => ({ default: () => <div>line-page</div> }));
vi.mock("../recipes/RecipesPage", () => ({ default: () => <div>recipes-page</div> }));

function answer(version: () => Promise<string>, platform = "Linux") {
  fakeHost.answer(Commands.getAppVersion, version);
  fakeHost.answer(Commands.loadLanguage, () => "zh-CN");
  fakeHost.platform = platform;
}

const navTexts = () =>
  [...document.querySelectorAll(".main-nav .ant-menu-item")].map((e) => e.textContent);

describe("MainLayout", () => {
  let infos: ReturnType<typeof vi.spyOn>;
  beforeEach(async () => {
    window.localStorage.clear();
    logger.setLevel("info");
    infos = vi.spyOn(logger, "info").mockImplementation(() => {});
    await act(() => i18n.changeLanguage("zh-CN"));
  });
  afterEach(() => infos.mockRestore());

  it.each([
    ["Windows", ["烧  录", "历  史", "产  线", "配  方", "设  置", "驱  动"]],
    ["Win32", ["烧  录", "历  史", "产  线", "配  方", "设  置", "驱  动"]],
    ["Linux", ["烧  录", "历  史", "产  线", "配  方", "设  置"]],
    ["windows", ["烧  录", "历  史", "产  线", "配  方", "设  置"]],
  ])("on %s shows %j", async (platform, items) => {
    answer(async () => "1.2.0", platform);
    render(<MainLayout />);
    await waitFor(() => expect(screen.getByTestId("app-version")).toHaveTextContent("v1.2.0"));
    await waitFor(() => expect(navTexts()).toEqual(items));
  });

  it("shows the brand and the version line, starts on burn and swaps pages", async () => {
    answer(async () => "1.2.0", "Windows");
    render(<MainLayout />);
    expect(screen.getByRole("heading", { name: "Quarn" })).toBeInTheDocument();
    await waitFor(() => expect(screen.getByTestId("app-version").textContent).toBe(" v1.2.0"));
    expect(infos).toHaveBeenCalledWith("Version:", "1.2.0");
    expect(screen.getByText("burn-page")).toBeInTheDocument();
    await waitFor(() => expect(navTexts()).toHaveLength(6));
    const nav = document.querySelector(".main-nav") as HTMLElement;
    const item = (text: string) =>
      within(nav)
        .getAllByRole("menuitem")
        .find((e) => e.textContent === text)!;
    await userEvent.click(item("历  史"));
    expect(await screen.findByText("history-page")).toBeInTheDocument();
    expect(screen.queryByText("burn-page")).toBeNull();
    await userEvent.click(item("产  线"));
    expect(await screen.findByText("line-page")).toBeInTheDocument();
    await userEvent.click(item("设  置"));
    expect(await screen.findByText("settings-page")).toBeInTheDocument();
    expect(screen.queryByText("line-page")).toBeNull();
    await userEvent.click(item("驱  动"));
    expect(await screen.findByText("drivers-page")).toBeInTheDocument();
    expect(screen.queryByText("settings-page")).toBeNull();
  });

  it("shows Unknown and logs when the version cannot be fetched", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    answer(async () => {
      throw new Error("no backend");
    });
    render(<MainLayout />);
    await waitFor(() => expect(screen.getByTestId("app-version").textContent).toBe("Unknown"));
    expect(errors).toHaveBeenCalledWith("Failed to fetch version:", new Error("no backend"));
    errors.mockRestore();
  });

  it("asks for the records state once at start, so the records' sender runs from the start", async () => {
    answer(async () => "1.2.0", "Linux");
    fakeHost.answer(Commands.getRecordsStatus, () => ({ state: "off", waiting: 0, unreachable_since: null, last_error: null }));
    render(<MainLayout />);
    await waitFor(() => expect(fakeHost.invokedWith(Commands.getRecordsStatus)).toHaveLength(1));
  });

  it.each([
    ["debug", "debug"],
    ["verbose", "verbose"],
    [null, "info"],
  ])("stored logLevel %j gives logger level %s", async (stored, level) => {
    if (stored !== null) window.localStorage.setItem("logLevel", stored);
    answer(async () => "1.2.0", "Linux");
    render(<MainLayout />);
    await waitFor(() => expect(screen.getByTestId("app-version")).toHaveTextContent("v1.2.0"));
    expect(logger.getLevel()).toBe(level);
  });

  it("follows a language switch in the navigation", async () => {
    answer(async () => "1.2.0", "Linux");
    render(<MainLayout />);
    await waitFor(() => expect(navTexts()).toEqual(["烧  录", "历  史", "产  线", "配  方", "设  置"]));
    // Let the language switcher's own load settle first.
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.loadLanguage}`));
    await act(async () => {
      await Promise.resolve();
    });
    await act(() => i18n.changeLanguage("en"));
    await waitFor(() => expect(navTexts()).toEqual(["Burn", "History", "Line", "Recipes", "Settings"]));
  });
});
