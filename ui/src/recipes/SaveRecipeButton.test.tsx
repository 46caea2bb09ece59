import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { buildBurnArgs } from "../burn/args";
import { createDefaultSettings, type BurnSettings } from "../burn/settings";
import { Commands } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import SaveRecipeButton from "./SaveRecipeButton";

vi.setConfig({ testTimeout: 30000 });

// Two serial boards with a partition choice and a reboot: what the recipe's arguments hold.
function lineSettings(ports = ["/dev/ttyUSB0", "/dev/ttyUSB1"]): BurnSettings {
  const settings = {
    ...createDefaultSettings(),
    productType: "K2",
    linkType: "serial",
    dlMode: "xmodem_fastboot",
    imgFiles: [{ path: "/line/images/k2" }],
    batchNum: 2,
    burnSpecifiedPartition: true,
    specifiedPartitionList: ["boot", "rootfs"],
    rebootAfterBurn: true,
  };
  settings.boardConfigs = ports.map((port, i) => ({
    id: `board-${i}`,
    status: "failed",
    serial: { port, baudrate: 921600 },
    network: { net_host_ip: "", net_board_ip: "", net_mask: "", net_gw: "" },
  }));
  return settings;
}

async function openAndFill(settings: BurnSettings) {
  render(<SaveRecipeButton getSettings={() => settings} usb3Supported={false} />);
  fireEvent.click(screen.getByTestId("save-recipe"));
  fireEvent.change(screen.getByTestId("recipe-name"), { target: { value: " K2 line " } });
  fireEvent.change(screen.getByTestId("recipe-author"), { target: { value: "Li Wei" } });
}

const saved = () => fakeHost.invoked.filter((i) => i.cmd === Commands.saveRecipe).map((i) => i.args);

beforeEach(async () => {
  await act(() => i18n.changeLanguage("en"));
  for (const level of ["info", "debug", "warning", "error"] as const) vi.spyOn(logger, level).mockImplementation(() => {});
  fakeHost.answer(Commands.saveRecipe, () => ({ name: "K2 line", version: 1 }));
});
afterEach(() => vi.restoreAllMocks());

describe("Save as recipe", () => {
  it("offers each policy, ports allowed and nothing required until ticked", async () => {
    await openAndFill(lineSettings());
    const box = (member: string) => screen.getByTestId(`recipe-policy-${member}`);
    expect(box("allow_port_changes")).toBeChecked();
    for (const member of ["require_work_order", "scan_serials", "hands_free"]) expect(box(member)).not.toBeChecked();
    expect(document.body.textContent).toContain("Scan serials before each run");
    await act(() => i18n.changeLanguage("zh-CN"));
    expect(document.body.textContent).toContain("每次烧录前扫描序列号");
    expect(document.body.textContent).toContain("连接板子后自动开始");
  });

  it("sends the ticked policy and the arguments the settings make, board states left out", async () => {
    const settings = lineSettings();
    await openAndFill(settings);
    fireEvent.click(screen.getByTestId("recipe-policy-allow_port_changes"));
    fireEvent.click(screen.getByTestId("recipe-policy-require_work_order"));
    fireEvent.click(screen.getByTestId("recipe-policy-scan_serials"));
    fireEvent.click(screen.getByTestId("save-recipe-ok"));
    await waitFor(() => expect(saved()).toHaveLength(1));
    const [args] = saved();
    expect(args.name).toBe("K2 line");
    expect(args.policy).toEqual({
      allow_port_changes: false,
      require_work_order: true,
      scan_serials: true,
      hands_free: false,
    });
    const expected = buildBurnArgs(settings, { logLevel: logger.getLevel(), usb3Supported: false, notifyError: () => {} });
    expect(args.toolArgs).toEqual(expected);
    expect(args.toolArgs).toEqual(expect.arrayContaining(["--select_part", "boot,rootfs", "--reboot"]));
    expect((args.settings as BurnSettings).boardConfigs.map((b) => b.status)).toEqual(["idle", "idle"]);
  });

  it("saves nothing from settings the tool could not run: the duplicate is named", async () => {
    await openAndFill(lineSettings(["COM5", "COM5"]));
    fireEvent.click(screen.getByTestId("save-recipe-ok"));
    await waitFor(() => expect(document.body.textContent).toContain("串口配置重复: COM5"));
    expect(saved()).toEqual([]);
    expect(screen.getByTestId("recipe-name")).toBeInTheDocument();
  });
});
