import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import FormLabelWithHelp from "./FormLabelWithHelp";

describe("FormLabelWithHelp", () => {
  it.each([
    ["empty help", "", false],
    ["no help given", undefined, false],
    ["help text", "line one", true],
  ])("%s: icon shown = %s", (_, helpText, icon) => {
    render(<FormLabelWithHelp label="Storage" helpText={helpText} />);
    expect(screen.getByText(/Storage/)).toBeInTheDocument();
    expect(screen.queryByTestId("help-icon") !== null).toBe(icon);
  });

  it("shows the help above the icon keeping line breaks and blanks", async () => {
    const help = "first line\n  second line\n3. third  ";
    render(<FormLabelWithHelp label="Mode" helpText={help} iconSize={20} />);
    const icon = screen.getByTestId("help-icon");
    expect(icon.style.fontSize).toBe("20px");
    expect(icon.style.cursor).toBe("help");
    await userEvent.hover(icon);
    const tip = await screen.findByRole("tooltip");
    const body = tip.querySelector("div[style*='pre-wrap']") as HTMLElement;
    expect(body).not.toBeNull();
    expect(body.textContent).toBe(help);
    expect(document.querySelector(".ant-tooltip-placement-top")).not.toBeNull();
  });
});
