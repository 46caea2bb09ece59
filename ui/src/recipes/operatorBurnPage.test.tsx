import { act, render, screen, waitFor } from "@testing-library/react";
import BurnPage from "../burn/BurnPage";
import { TEST_CONFIG_DOC } from "../burn/testConfig";
import { Commands } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import { Contract } from "../host/protocol";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import { resetStationMode, setStationMode } from "./stationMode";
import { operatorMode, testRecipe } from "./testRecipe";

vi.setConfig({ testTimeout: 30000 });

const stored = () => JSON.parse(localStorage.getItem(Contract.storeKeys.burnConfig) ?? "null");
const productDisabled = () =>
  screen.getByTestId("product-select").closest(".ant-select")!.classList.contains("ant-select-disabled");

async function renderPage() {
  render(<BurnPage />);
  await waitFor(() => expect(fakeHost.calls).toContain(`invoke ${Commands.getAppConfigs}`));
  await act(async () => {});
}

beforeEach(async () => {
  localStorage.clear();
  await act(() => i18n.changeLanguage("en"));
  fakeHost.commands.get_app_configs = async () => structuredClone(TEST_CONFIG_DOC);
  fakeHost.commands.list_serial_ports = async () => ["/dev/ttyUSB0", "/dev/ttyUSB1"];
  fakeHost.commands.get_storage_partitions = async () => [];
  for (const level of ["info", "debug", "warning", "error"] as const) vi.spyOn(logger, level).mockImplementation(() => {});
});
afterEach(() => vi.restoreAllMocks());

describe("the burn page of a locked station", () => {
  it("shows the recipe's settings read-only, the slots editable as the recipe allows, no reset or save", async () => {
    setStationMode(operatorMode());
    await renderPage();
    await waitFor(() => expect(stored()).toMatchObject({ productType: "TVLM300", batchNum: 2 }));
    expect(screen.getByTestId("operator-banner")).toHaveTextContent("K2 <b>line</b> 7");
    expect(productDisabled()).toBe(true);
    expect(screen.getByTestId("image-input")).toBeDisabled();
    expect(screen.getByTestId("browse-button")).toBeDisabled();
    expect(screen.getByTestId("serial-port-1")).toBeEnabled();
    expect(screen.queryByTestId("reset-button")).toBeNull();
    expect(screen.queryByTestId("save-recipe")).toBeNull();
    expect(screen.getByTestId("start-button")).toBeEnabled();
    expect(screen.getByTestId("leave-operator")).toBeEnabled();
  });

  it("keeps the ports fixed when the recipe does not allow changes", async () => {
    setStationMode(operatorMode(testRecipe({ policy: { allow_port_changes: false } })));
    await renderPage();
    await waitFor(() => expect(screen.getByTestId("serial-port-1")).toBeDisabled());
  });

  it.each([
    ["the mode is not known yet", () => resetStationMode()],
    ["the locked recipe cannot be used", () => setStationMode(operatorMode(null, { error: "damaged" }))],
  ])("starts nothing while %s", async (_, arrange) => {
    localStorage.setItem(
      Contract.storeKeys.burnConfig,
      JSON.stringify({ imgFiles: [{ path: "/img" }] }),
    );
    arrange();
    await renderPage();
    expect(screen.getByTestId("start-button")).toBeDisabled();
    expect(productDisabled()).toBe(true);
  });

  it("shows what the recipe requires on, read-only; the work order and serials stay the operator's", async () => {
    // The station's own switches are off: the recipe turns them on.
    localStorage.setItem("handsFree", JSON.stringify({ enabled: false, settleMs: 2000 }));
    setStationMode(
      operatorMode(
        testRecipe({ policy: { allow_port_changes: false, require_work_order: true, scan_serials: true, hands_free: true } }),
      ),
    );
    await renderPage();
    await waitFor(() => expect(screen.getByTestId("serial-port-1")).toBeDisabled());
    expect(screen.getByTestId("scan-serials-required")).toHaveTextContent("Scan serials before each run");
    expect(screen.getByTestId("scan-serials-required").querySelector("input")).toBeChecked();
    expect(screen.getByTestId("scan-serials-required").querySelector("input")).toBeDisabled();
    expect(screen.getByTestId("scan-serials-required-note")).toHaveTextContent("Required by the recipe");
    expect(screen.getByTestId("hands-free-switch")).toBeChecked();
    expect(screen.getByTestId("hands-free-switch")).toBeDisabled();
    expect(screen.getByTestId("hands-free-required")).toHaveTextContent("Required by the recipe");
    // The recipe's link includes USB download: hands-free mode says it cannot follow it.
    expect(screen.getByTestId("hands-free-unsupported")).toBeInTheDocument();
    expect(screen.getByTestId("work-order-input")).toBeEnabled();
    expect(screen.getByTestId("board-serial-1")).toBeEnabled();
    expect(JSON.parse(localStorage.getItem("handsFree")!)).toMatchObject({ enabled: false });

    await act(() => i18n.changeLanguage("zh-CN"));
    expect(screen.getByTestId("hands-free-required")).toHaveTextContent("配方要求");
  });

  it("an engineer's page shows no requirement and the station's own hands-free switch", async () => {
    await renderPage();
    expect(screen.queryByTestId("scan-serials-required")).toBeNull();
    expect(screen.queryByTestId("hands-free-required")).toBeNull();
    expect(screen.getByTestId("hands-free-switch")).toBeEnabled();
    expect(screen.getByTestId("hands-free-switch")).not.toBeChecked();
  });

  it("an engineer's page stays open, with Save as recipe", async () => {
    await renderPage();
    expect(productDisabled()).toBe(false);
    expect(screen.getByTestId("save-recipe")).toBeInTheDocument();
    expect(screen.getByTestId("reset-button")).toBeInTheDocument();
  });
});
