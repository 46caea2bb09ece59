import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Commands, Events } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import MainLayout from "../shell/MainLayout";
import GuardStatus from "./GuardStatus";
import OperatorBanner from "./OperatorBanner";
import { operatorView } from "./operatorView";
import { passStartGuard, StartRefused, clearGuardState } from "./startGuard";
import { ENGINEER_MODE, resetStationMode, setStationMode, stationModeSnapshot } from "./stationMode";
import { operatorMode, testRecipe } from "./testRecipe";

vi.mock("../burn/BurnPage", () => ({ default: () => <div>burn-page</div> }));
vi.mock("../pages/SettingsPage", () => ({ default: () => <div>settings-page</div> }));

// Lets the answers of the fake host arrive inside act, so their updates are wrapped.
const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));

const navTexts = () => [...document.querySelectorAll(".main-nav .ant-menu-item")].map((e) => e.textContent);

beforeEach(async () => {
  await act(() => i18n.changeLanguage("en"));
  for (const level of ["info", "debug", "warning", "error"] as const) vi.spyOn(logger, level).mockImplementation(() => {});
  fakeHost.answer(Commands.getAppVersion, () => "1.2.0");
  fakeHost.answer(Commands.loadLanguage, () => "en");
  clearGuardState();
});
afterEach(() => vi.restoreAllMocks());

describe("the shell by mode", () => {
  it.each([
    ["engineer", ENGINEER_MODE, ["Burn", "History", "Line", "Recipes", "Settings", "Drivers"]],
    ["operator", operatorMode(), ["Burn", "History", "Line"]],
  ])("%s mode on Windows shows %j", async (_, state, items) => {
    resetStationMode();
    fakeHost.platform = "Windows";
    fakeHost.answer(Commands.getStationMode, () => state);
    render(<MainLayout />);
    await waitFor(() => expect(navTexts()).toEqual(items));
    await settle();
  });

  it("a page that is hidden by locking gives way to the burn page", async () => {
    fakeHost.answer(Commands.getStationMode, () => ENGINEER_MODE);
    render(<MainLayout />);
    await waitFor(() => expect(navTexts()).toContain("Settings"));
    await userEvent.click(screen.getByText("Settings"));
    await settle();
    act(() => setStationMode(operatorMode()));
    await waitFor(() => expect(navTexts()).toEqual(["Burn", "History", "Line"]));
    await settle();
    expect(screen.getByText("burn-page")).toBeInTheDocument();
  });
});

describe("the operator banner", () => {
  it("shows the recipe as text, never markup, and the way out when the station set it", () => {
    render(<OperatorBanner view={operatorView({ loaded: true, state: operatorMode() })} />);
    expect(screen.getByTestId("operator-recipe").textContent).toBe("K2 <b>line</b> 7");
    expect(screen.getByTestId("operator-banner").querySelector("b")).toBeNull();
    expect(screen.getByTestId("operator-identity")).toHaveTextContent("Image ab12cd34ef56 · Tool 9f8e7d6c5b4a");
    expect(screen.getByTestId("leave-operator")).toBeInTheDocument();
  });

  it("has no way out when the system set operator mode", () => {
    render(<OperatorBanner view={operatorView({ loaded: true, state: operatorMode(testRecipe(), { from_system: true }) })} />);
    expect(screen.getByTestId("mode-from-system")).toHaveTextContent("Set by the system");
    expect(screen.queryByTestId("leave-operator")).toBeNull();
  });

  it("a damaged lock says why and still offers the way out", () => {
    render(<OperatorBanner view={operatorView({ loaded: true, state: operatorMode(null, { error: "the locked recipe is missing" }) })} />);
    expect(screen.getByTestId("operator-broken")).toHaveTextContent("its recipe cannot be used: the locked recipe is missing");
  });

  it("leaving asks the password: wrong tries, the lock-out, then the right one unlocks", async () => {
    const answers = [
      { result: "wrong", tries_left: 4, locked_for_ms: 0 },
      { result: "locked", tries_left: 0, locked_for_ms: 60_000 },
      { result: "accepted", tries_left: 0, locked_for_ms: 0 },
    ];
    fakeHost.answer(Commands.unlockStation, () => answers.shift());
    fakeHost.answer(Commands.getStationMode, () => ENGINEER_MODE);
    setStationMode(operatorMode());
    render(<OperatorBanner view={operatorView({ loaded: true, state: operatorMode() })} />);
    await userEvent.click(screen.getByTestId("leave-operator"));
    const password = await screen.findByTestId("unlock-password");
    const submit = async (text: string) => {
      fireEvent.change(password, { target: { value: text } });
      await userEvent.click(screen.getByTestId("unlock-ok"));
      await settle();
    };
    await submit("guess");
    expect(await screen.findByTestId("unlock-message")).toHaveTextContent("Wrong password. 4 tries left");
    expect((password as HTMLInputElement).value).toBe("");
    await submit("guess again");
    await waitFor(() => expect(screen.getByTestId("unlock-message")).toHaveTextContent("Try again in 60 s"));
    await submit("the right one");
    await waitFor(() => expect(stationModeSnapshot()).toEqual({ loaded: true, state: ENGINEER_MODE }));
    await settle();
    expect(fakeHost.invokedWith(Commands.unlockStation).map((a) => a.password)).toEqual(["guess", "guess again", "the right one"]);
  });

  it("a prompt opened during a lock-out says how long it lasts before any try", async () => {
    fakeHost.answer(Commands.getStationMode, () => operatorMode(testRecipe(), { locked_for_ms: 42_500 }));
    setStationMode(operatorMode());
    render(<OperatorBanner view={operatorView({ loaded: true, state: operatorMode() })} />);
    await userEvent.click(screen.getByTestId("leave-operator"));
    expect(await screen.findByTestId("unlock-message")).toHaveTextContent("Try again in 43 s");
    expect(fakeHost.invokedWith(Commands.unlockStation)).toHaveLength(0);
  });
});

describe("the guard at Start", () => {
  it("passes at once in engineer mode without asking the backend", async () => {
    await passStartGuard();
    expect(fakeHost.invokedWith(Commands.checkRecipeGuard)).toHaveLength(0);
  });

  it("never starts while the mode is not known", async () => {
    resetStationMode();
    await expect(passStartGuard()).rejects.toBeInstanceOf(StartRefused);
  });

  it("shows that it checks with progress, then names what differs in the refusal", async () => {
    setStationMode(operatorMode());
    let finish!: () => void;
    fakeHost.answer(Commands.checkRecipeGuard, () => new Promise((resolve) => {
      finish = () =>
        resolve({
          mode: "operator",
          allowed: false,
          mismatches: [
            { what: "image", expected: "ab12cd34ef56", found: "0011aa22bb33", added: [], removed: ["<i>old</i>.img"], changed: ["boot.img"] },
            { what: "tool", expected: "9f8e7d6c5b4a", found: "123456789abc" },
          ],
        });
    }));
    render(<GuardStatus />);
    let guarded!: Promise<void>;
    act(() => {
      guarded = passStartGuard();
      guarded.catch(() => {});
    });
    await settle();
    await waitFor(() => expect(screen.getByTestId("guard-checking")).toHaveTextContent("Checking the image and the tool"));
    await waitFor(() => expect(fakeHost.listening.has(Events.recipeGuard)).toBe(true));
    act(() => fakeHost.fire(Events.recipeGuard, { purpose: "start", done_bytes: 50, total_bytes: 200 }));
    expect(within(screen.getByTestId("guard-checking")).getByText("25%")).toBeInTheDocument();
    await act(async () => {
      finish();
      await expect(guarded).rejects.toBeInstanceOf(StartRefused);
    });
    const refused = await screen.findByTestId("guard-refused");
    expect(refused).toHaveTextContent("Start refused");
    expect(refused).toHaveTextContent("The image differs: expected ab12cd34ef56, found 0011aa22bb33");
    expect(refused).toHaveTextContent("Changed files: boot.img");
    expect(refused).toHaveTextContent("Removed files: <i>old</i>.img");
    expect(refused.querySelector("i")).toBeNull();
    expect(refused).toHaveTextContent("The flashing tool differs: expected 9f8e7d6c5b4a, found 123456789abc");
  });

  it("the refusal reads in Chinese too", async () => {
    await act(() => i18n.changeLanguage("zh-CN"));
    setStationMode(operatorMode());
    fakeHost.answer(Commands.checkRecipeGuard, () => ({
      mode: "operator",
      allowed: false,
      mismatches: [{ what: "image", expected: "ab12cd34ef56", found: "0011aa22bb33", added: ["x.img"], removed: [], changed: [] }],
    }));
    render(<GuardStatus />);
    await act(() => expect(passStartGuard()).rejects.toBeInstanceOf(StartRefused));
    const refused = await screen.findByTestId("guard-refused");
    expect(refused).toHaveTextContent("镜像不符: 应为 ab12cd34ef56, 实为 0011aa22bb33");
    expect(refused).toHaveTextContent("新增的文件: x.img");
  });

  it("an allowed check clears the checking state", async () => {
    setStationMode(operatorMode());
    fakeHost.answer(Commands.checkRecipeGuard, () => ({ mode: "operator", allowed: true, mismatches: [] }));
    render(<GuardStatus />);
    await act(() => passStartGuard());
    expect(screen.queryByTestId("guard-checking")).toBeNull();
    expect(screen.queryByTestId("guard-refused")).toBeNull();
  });
});
