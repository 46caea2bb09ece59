import { Commands } from "../host/commands";
import { act, render, screen, waitFor } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { I18nextProvider, useTranslation } from "react-i18next";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import LanguageSwitcher from "./LanguageSwitcher";

function Probe() {
  const { t } = useTranslation();
  return <span data-testid="probe">{t("navigation.burn")}</span>;
}

function renderSwitcher() {
  return render(
    <I18nextProvider i18n={i18n}>
      <Probe />
      <LanguageSwitcher />
    </I18nextProvider>,
  );
}

// The flags are images; the text after them is the choice's label.
const EN = "- English";
const ZH = "- 简体中文";

function flagOf(element: Element): string | null {
  return element.querySelector("img.language-flag")?.getAttribute("src") ?? null;
}

describe("LanguageSwitcher", () => {
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(async () => {
    errors = vi.spyOn(console, "error").mockImplementation(() => {});
    await act(() => i18n.changeLanguage("zh-CN"));
  });
  afterEach(() => errors.mockRestore());

  it.each([
    ["en", "en", EN, "Burn"],
    ["zh-CN", "zh-CN", ZH, "烧  录"],
    ["fr", "zh-CN", ZH, "烧  录"],
    ["", "zh-CN", ZH, "烧  录"],
    [null, "zh-CN", ZH, "烧  录"],
  ])("stored %j -> locale %s", async (stored, locale, button, text) => {
    fakeHost.answer(Commands.loadLanguage, () => stored);
    renderSwitcher();
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.loadLanguage}`));
    await waitFor(() => expect(screen.getByTestId("language-switcher")).toHaveTextContent(button));
    expect(i18n.language).toBe(locale);
    expect(screen.getByTestId("probe").textContent).toBe(text);
  });

  it("keeps Chinese and logs when loading fails", async () => {
    fakeHost.answer(Commands.loadLanguage, () => {
      throw new Error("disk gone");
    });
    renderSwitcher();
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith("Failed to load language:", expect.any(Error)),
    );
    expect(i18n.language).toBe("zh-CN");
    expect(screen.getByTestId("language-switcher")).toHaveTextContent(ZH);
  });

  it("switches at once, then saves; the menu opens with the current choice highlighted", async () => {
    let resolveSave!: () => void;
    fakeHost.answer(Commands.loadLanguage, () => "zh-CN");
    fakeHost.answer(Commands.saveLanguage, () => new Promise<void>((r) => (resolveSave = r)));
    renderSwitcher();
    await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.loadLanguage}`));
    await userEvent.click(screen.getByTestId("language-switcher"));
    const menu = await screen.findByRole("menu");
    const items = [...menu.querySelectorAll(".ant-dropdown-menu-item")];
    expect(items.map((i) => i.textContent?.trim())).toEqual([EN, ZH]);
    // Each entry draws its own flag image and no emoji (which shows as boxes without a colour-emoji font).
    const flags = items.map(flagOf);
    expect(flags.every((f) => f && /\.svg$|^data:image\/svg\+xml/.test(f))).toBe(true);
    expect(new Set(flags).size).toBe(2);
    expect(items.map((i) => i.textContent).join("")).not.toMatch(/\p{Regional_Indicator}/u);
    expect(flagOf(screen.getByTestId("language-switcher"))).toBe(flags[1]);
    expect(items[1].className).toContain("ant-dropdown-menu-item-selected");
    expect(document.querySelector(".ant-dropdown-placement-top")).not.toBeNull();

    await userEvent.click(screen.getByText(EN));
    // Switched while the save has not answered yet.
    await waitFor(() => expect(screen.getByTestId("probe").textContent).toBe("Burn"));
    expect(screen.getByTestId("language-switcher")).toHaveTextContent(EN);
    expect(fakeHost.invokedWith(Commands.saveLanguage)).toEqual([{ lang: "en" }]);
    resolveSave();
  });

  it("keeps the choice and logs when saving fails", async () => {
    fakeHost.answer(Commands.loadLanguage, () => "en");
    fakeHost.answer(Commands.saveLanguage, () => {
      throw new Error("read-only");
    });
    renderSwitcher();
    await waitFor(() => expect(screen.getByTestId("language-switcher")).toHaveTextContent(EN));
    await userEvent.click(screen.getByTestId("language-switcher"));
    await userEvent.click(await screen.findByText(ZH));
    await waitFor(() =>
      expect(errors).toHaveBeenCalledWith("Failed to save language:", new Error("read-only")),
    );
    expect(i18n.language).toBe("zh-CN");
    expect(screen.getByTestId("probe").textContent).toBe("烧  录");
  });
});
