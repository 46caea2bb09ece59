import { Commands } from "../host/commands";
import { act, configure, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { message } from "antd";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { type Command, fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import DriversPage, { buildDriverRows } from "./DriversPage";

const USB = "USB Driver (ADB, Fastboot, DFU)";
const CH341 = "USB to Serial Driver (CH341)";

/** A promise the test settles by hand, to look at the page while a command runs. */
function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

function backend(commands: Record<string, Command>) {
  Object.assign(fakeHost.commands, commands);
}

const callsOf = (cmd: string) => fakeHost.invokedWith(cmd);

/** Found by its text: a loading icon adds to a button's accessible name. */
function button(text: string, inside: HTMLElement = document.body): HTMLElement {
  return within(inside).getByText(text).closest("button") as HTMLElement;
}

function row(name: string): HTMLElement {
  return screen.getByText(name).closest("tr") as HTMLElement;
}

// A busy machine renders antd slowly; wait longer than the default second.
configure({ asyncUtilTimeout: 5000 });

describe("buildDriverRows", () => {
  it.each([
    {
      what: "the two known drivers, first installed",
      answer: { [CH341]: "", [USB]: "2.1.0" },
      rows: [
        { name: USB, currentVersion: "2.1.0", installed: true },
        { name: CH341, currentVersion: "NOT", installed: false },
      ],
    },
    {
      // Code-point order would put "Banana" first.
      what: "locale-aware order, not code-point order",
      answer: { Banana: "1", apple: "" },
      rows: [
        { name: "apple", currentVersion: "NOT", installed: false },
        { name: "Banana", currentVersion: "1", installed: true },
      ],
    },
    {
      what: "a version that is not text counts as not installed",
      answer: { x: null },
      rows: [{ name: "x", currentVersion: "NOT", installed: false }],
    },
    { what: "an answer that is not an object", answer: ["a"], rows: [] },
    { what: "no answer", answer: null, rows: [] },
  ])("$what", ({ answer, rows }) => {
    expect(buildDriverRows(answer, "NOT")).toEqual(rows.map((r) => ({ ...r, installing: false })));
  });
});

describe("DriversPage", () => {
  let errors: ReturnType<typeof vi.spyOn>;
  beforeEach(async () => {
    errors = vi.spyOn(logger, "error").mockImplementation(() => {});
    await i18n.changeLanguage("en");
  });
  afterEach(() => {
    errors.mockRestore();
    act(() => message.destroy());
  });

  it("scans on mount and shows rows sorted, with the not-installed text and an install button", async () => {
    backend({ scan_drivers: async () => ({ [CH341]: "", [USB]: "2.1.0" }) });
    render(<DriversPage />);

    await screen.findByText("Driver scan completed successfully!");
    const names = screen.getAllByRole("row").slice(1).map((r) => within(r).getAllByRole("cell")[0].textContent);
    expect(names).toEqual([USB, CH341]);
    expect(within(row(USB)).getByText("2.1.0")).toBeInTheDocument();
    expect(within(row(USB)).getByRole("button", { name: "Installed" })).toBeDisabled();
    expect(within(row(USB)).getByRole("button", { name: "Uninstall" })).toBeEnabled();
    expect(within(row(CH341)).getByText("Not Installed")).toBeInTheDocument();
    expect(within(row(CH341)).getByRole("button", { name: "Install" })).toBeInTheDocument();
    expect(callsOf(Commands.scanDrivers)).toHaveLength(1);
  });

  it("keeps the not-installed text of the scan's language after a language switch", async () => {
    backend({ scan_drivers: async () => ({ [CH341]: "" }) });
    render(<DriversPage />);
    await screen.findByText("Not Installed");
    await act(() => i18n.changeLanguage("zh-CN"));
    expect(screen.getByText("Not Installed")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: /安\s*装/ })).toBeInTheDocument();
  });

  it("install: busy while running, then Installed + Uninstall with an empty version and no rescan", async () => {
    const install = deferred();
    backend({
      scan_drivers: async () => ({ [CH341]: "" }),
      install_driver: () => install.promise,
    });
    render(<DriversPage />);
    const button = await screen.findByRole("button", { name: "Install" });
    await userEvent.click(button);

    expect(callsOf(Commands.installDriver)).toEqual([{ driverName: CH341 }]);
    await waitFor(() => expect(button).toHaveClass("ant-btn-loading"));

    await act(async () => install.resolve(null));
    await screen.findByText(`Driver ${CH341} installed successfully`);
    const r = row(CH341);
    expect(within(r).getByRole("button", { name: "Installed" })).toBeDisabled();
    expect(within(r).getByRole("button", { name: "Uninstall" })).toBeInTheDocument();
    expect(within(r).getAllByRole("cell")[1].textContent).toBe("");
    expect(callsOf(Commands.scanDrivers)).toHaveLength(1);
  });

  it("install failure: error message, row keeps its state and its busy state ends", async () => {
    backend({
      scan_drivers: async () => ({ [CH341]: "" }),
      install_driver: async () => {
        throw new Error("安装失败: 退出码 1");
      },
    });
    render(<DriversPage />);
    await userEvent.click(await screen.findByRole("button", { name: "Install" }));

    await screen.findByText("Failed to install driver");
    await waitFor(() => expect(button("Install", row(CH341))).not.toHaveClass("ant-btn-loading"));
    expect(within(row(CH341)).getByText("Not Installed")).toBeInTheDocument();
    // The backend's own text goes to the console only.
    expect(screen.queryByText(/退出码/)).toBeNull();
    expect(errors).toHaveBeenCalledWith("Install driver failed:", new Error("安装失败: 退出码 1"));
  });

  it("uninstall: no busy state, a second click sends a second request, success shows Install", async () => {
    const first = deferred();
    const second = deferred();
    const pending = [first, second];
    backend({
      scan_drivers: async () => ({ [USB]: "2.1.0" }),
      uninstall_driver: () => pending.shift()!.promise,
    });
    render(<DriversPage />);
    const button = await screen.findByRole("button", { name: "Uninstall" });

    await userEvent.click(button);
    expect(button).not.toHaveClass("ant-btn-loading");
    expect(button).toBeEnabled();
    await userEvent.click(button);
    expect(callsOf(Commands.uninstallDriver)).toEqual([{ driverName: USB }, { driverName: USB }]);

    await act(async () => first.resolve(null));
    await screen.findByText("Uninstall driver successfully");
    const r = row(USB);
    expect(within(r).getByRole("button", { name: "Install" })).toBeInTheDocument();
    expect(within(r).getAllByRole("cell")[1].textContent).toBe("");
    await act(async () => second.reject(new Error("no such driver")));
    await screen.findByText("Failed to uninstall driver");
    expect(errors).toHaveBeenCalledWith("Uninstall driver failed:", new Error("no such driver"));
    // The failed second request leaves the row as the first one left it.
    expect(within(row(USB)).getByRole("button", { name: "Install" })).toBeInTheDocument();
    expect(callsOf(Commands.scanDrivers)).toHaveLength(1);
  });

  it("Scan Drivers rescans and replaces the rows; a failed scan keeps the previous rows", async () => {
    const answers: Array<() => Promise<unknown>> = [
      async () => ({ [CH341]: "" }),
      async () => ({ [CH341]: "3.5", [USB]: "" }),
      async () => {
        throw new Error("pnputil failed");
      },
    ];
    backend({ scan_drivers: () => answers.shift()!() });
    render(<DriversPage />);
    await screen.findByText("Not Installed");

    const scanButton = button("Scan Drivers");
    await userEvent.click(scanButton);
    await screen.findByText("3.5");
    expect(within(row(USB)).getByText("Not Installed")).toBeInTheDocument();

    await userEvent.click(scanButton);
    await waitFor(() => expect(callsOf(Commands.scanDrivers)).toHaveLength(3));
    await waitFor(() => expect(scanButton).not.toHaveClass("ant-btn-loading"));
    expect(screen.getByText("3.5")).toBeInTheDocument();
    expect(screen.getAllByRole("row")).toHaveLength(3);
    expect(errors).toHaveBeenCalledWith("Scan drivers failed:", new Error("pnputil failed"));
  });
});
