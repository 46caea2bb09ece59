import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { Commands } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import RecipesPage, { exportFileName, valueText } from "./RecipesPage";
import { ENGINEER_MODE, setStationMode, stationModeSnapshot } from "./stationMode";
import { operatorMode, testRecipe } from "./testRecipe";

vi.setConfig({ testTimeout: 30000 });

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 20)));
const entry = (name: string, version: number) => ({
  name,
  version,
  author: "Li Wei",
  created_at: "2027-01-04T23:30:00.000+08:00",
  digest: `${version}`.repeat(64),
  signed: false,
});

beforeEach(async () => {
  await act(() => i18n.changeLanguage("en"));
  for (const level of ["info", "debug", "warning", "error"] as const) vi.spyOn(logger, level).mockImplementation(() => {});
  fakeHost.answer(Commands.listRecipes, () => [entry("K2 <script>x</script>", 2), entry("K2 <script>x</script>", 1)]);
});
afterEach(() => vi.restoreAllMocks());

const rowOf = (version: number) =>
  screen.getAllByRole("row").find((r) => within(r).queryByText(String(version), { exact: true }) !== null)!;

describe("the Recipes page", () => {
  it("an opened recipe names each policy member, an absent one as No", async () => {
    fakeHost.answer(Commands.getRecipe, () => testRecipe({ policy: { scan_serials: true, hands_free: true } }));
    render(<RecipesPage />);
    await waitFor(() => expect(screen.getAllByTestId("recipe-open")).toHaveLength(2));
    await userEvent.click(screen.getAllByTestId("recipe-open")[0]);
    const details = await screen.findByTestId("recipe-details");
    const shown = (member: string) => within(details).getByTestId(`recipe-details-${member}`).textContent;
    expect([shown("allow_port_changes"), shown("require_work_order"), shown("scan_serials"), shown("hands_free")]).toEqual(
      ["No", "No", "Yes", "Yes"],
    );
    expect(details).toHaveTextContent("Start when boards are connected");
  });

  it("compares two ticked versions field by field, values as text", async () => {
    fakeHost.answer(Commands.compareRecipes, () => [
      { path: "settings.productType", before: "K2", after: "<b>TVLM300</b>" },
      { path: "settings.boardConfigs[1]", before: null, after: { serial: { port: "COM4" } } },
    ]);
    render(<RecipesPage />);
    await waitFor(() => expect(screen.getAllByText("K2 <script>x</script>")).toHaveLength(2));
    expect(document.querySelector("script")).toBeNull();
    expect(screen.getByTestId("recipes-compare")).toBeDisabled();
    await userEvent.click(within(rowOf(2)).getByRole("checkbox"));
    await userEvent.click(within(rowOf(1)).getByRole("checkbox"));
    await userEvent.click(screen.getByTestId("recipes-compare"));
    await settle();
    // The older version is always the first of the two.
    expect(fakeHost.invokedWith(Commands.compareRecipes)).toEqual([
      { name: "K2 <script>x</script>", version: 1, otherName: "K2 <script>x</script>", otherVersion: 2 },
    ]);
    const table = await screen.findByTestId("recipe-differences");
    expect(within(table).getByText("<b>TVLM300</b>")).toBeInTheDocument();
    expect(table.querySelector("b")).toBeNull();
    expect(within(table).getByText('{"serial":{"port":"COM4"}}')).toBeInTheDocument();
  });

  it("the first lock sets the engineer password: both entries must match", async () => {
    setStationMode({ ...ENGINEER_MODE, has_password: false });
    fakeHost.answer(Commands.lockStation, () => operatorMode());
    fakeHost.answer(Commands.getStationMode, () => operatorMode());
    render(<RecipesPage />);
    await waitFor(() => expect(screen.getAllByTestId("recipe-lock")).toHaveLength(2));
    await userEvent.click(screen.getAllByTestId("recipe-lock")[0]);
    const ok = await screen.findByTestId("lock-ok");
    fireEvent.change(screen.getByTestId("lock-password"), { target: { value: "line 7" } });
    fireEvent.change(screen.getByTestId("lock-password-again"), { target: { value: "line 8" } });
    expect(ok).toBeDisabled();
    fireEvent.change(screen.getByTestId("lock-password-again"), { target: { value: "line 7" } });
    await userEvent.click(ok);
    await waitFor(() => expect(stationModeSnapshot()).toEqual({ loaded: true, state: operatorMode() }));
    await settle();
    expect(fakeHost.invokedWith(Commands.lockStation)).toEqual([
      { name: "K2 <script>x</script>", version: 2, password: "line 7" },
    ]);
  });

  it("a later lock asks no password", async () => {
    setStationMode({ ...ENGINEER_MODE, has_password: true });
    fakeHost.answer(Commands.lockStation, () => operatorMode());
    fakeHost.answer(Commands.getStationMode, () => operatorMode());
    render(<RecipesPage />);
    await waitFor(() => expect(screen.getAllByTestId("recipe-lock")).toHaveLength(2));
    await userEvent.click(screen.getAllByTestId("recipe-lock")[1]);
    expect(screen.queryByTestId("lock-password")).toBeNull();
    await userEvent.click(await screen.findByTestId("lock-ok"));
    await settle();
    expect(fakeHost.invokedWith(Commands.lockStation)).toEqual([{ name: "K2 <script>x</script>", version: 1 }]);
  });

  it.each([
    [null, "—"],
    ["text", "text"],
    [7, "7"],
    [["a", 1], '["a",1]'],
  ])("shows the value %j as %s", (value, text) => {
    expect(valueText(value)).toBe(text);
  });

  it.each([
    ["K2 line 7", 3, "K2 line 7-v3.recipe.json"],
    ['a/b\\c:d*e?"f<g>h|i', 1, "a_b_c_d_e__f_g_h_i-v1.recipe.json"],
    ["tab\there", 2, "tab_here-v2.recipe.json"],
    ["   ", 1, "recipe-v1.recipe.json"],
  ])("exports %j version %d as %s", (name, version, file) => {
    expect(exportFileName(name, version)).toBe(file);
  });
});
