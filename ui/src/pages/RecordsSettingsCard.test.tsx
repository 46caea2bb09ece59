import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import type { RecordsSettings, RecordsStatus } from "../records/api";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import RecordsSettingsCard from "./RecordsSettingsCard";

const SECRET = "s3cret-pw";

function settingsBackend(initial: RecordsSettings) {
  let current = initial;
  fakeHost.answer(Commands.getRecordsSettings, () => current);
  fakeHost.answer(Commands.saveRecordsSettings, (args) => {
    current = {
      station: current.station.from_system ? current.station : { value: String(args.station), from_system: false },
      connection: current.connection.from_system ? current.connection : { value: String(args.connection), from_system: false },
      has_password: "password" in args ? args.password !== "" : current.has_password,
    };
    return null;
  });
}

const input = (id: string) => screen.getByTestId(id) as HTMLInputElement;
const type = (id: string, value: string) => fireEvent.change(input(id), { target: { value } });

describe("the central-records settings", () => {
  let status: RecordsStatus;
  let logged: unknown[][];
  beforeEach(async () => {
    status = { state: "off", waiting: 0, unreachable_since: null, last_error: null };
    fakeHost.answer(Commands.getRecordsStatus, () => status);
    logged = [];
    for (const level of ["debug", "info", "warning", "error"] as const) {
      vi.spyOn(logger, level).mockImplementation((...values: unknown[]) => void logged.push(values));
    }
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => vi.restoreAllMocks());

  it("saves station and connection, sends a typed password once and never shows or logs it", async () => {
    settingsBackend({ station: { value: "host-7", from_system: false }, connection: { value: "", from_system: false }, has_password: false });
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(input("records-station").value).toBe("host-7"));
    expect(input("records-password").placeholder).toBe("");

    type("records-station", "line2-st4");
    type("records-connection", "DSN=quarn");
    type("records-password", SECRET);
    fireEvent.click(screen.getByTestId("records-save"));
    await waitFor(() => expect(screen.getByTestId("records-save-outcome").textContent).toBe("Records settings saved"));
    expect(fakeHost.invokedWith(Commands.saveRecordsSettings)).toEqual([
      { station: "line2-st4", connection: "DSN=quarn", password: SECRET },
    ]);
    // Forgotten at once; the field says a password is stored.
    expect(input("records-password").value).toBe("");
    await waitFor(() => expect(input("records-password").placeholder).toBe("A password is stored"));

    // Saving again without typing one keeps the stored password: none is sent.
    fireEvent.click(screen.getByTestId("records-save"));
    await waitFor(() => expect(fakeHost.invokedWith(Commands.saveRecordsSettings)).toHaveLength(2));
    expect(fakeHost.invokedWith(Commands.saveRecordsSettings)[1]).toEqual({ station: "line2-st4", connection: "DSN=quarn" });

    fireEvent.click(screen.getByTestId("records-remove-password"));
    await waitFor(() => expect(fakeHost.invokedWith(Commands.saveRecordsSettings)).toHaveLength(3));
    expect(fakeHost.invokedWith(Commands.saveRecordsSettings)[2]).toEqual({ station: "line2-st4", connection: "DSN=quarn", password: "" });
    await waitFor(() => expect(screen.queryByTestId("records-remove-password")).toBeNull());

    expect(document.body.innerHTML).not.toContain(SECRET);
    expect(JSON.stringify(logged)).not.toContain(SECRET);
  });

  it("shows values the system sets and does not let them be edited", async () => {
    settingsBackend({
      station: { value: "from-env", from_system: true },
      connection: { value: "Driver=PostgreSQL Unicode;Server=db", from_system: true },
      has_password: false,
    });
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(input("records-station").value).toBe("from-env"));
    expect(input("records-station")).toBeDisabled();
    expect(input("records-connection")).toBeDisabled();
    expect(input("records-connection").value).toBe("Driver=PostgreSQL Unicode;Server=db");
    expect(screen.getAllByTestId("records-from-system").map((e) => e.textContent)).toEqual(["Set by the system", "Set by the system"]);
    expect(input("records-password")).not.toBeDisabled();
  });

  it.each([
    { name: "the server's answer", answer: () => "PostgreSQL 15.10 (Debian 15.10-0+deb12u1)", shown: "The server answered: PostgreSQL 15.10 (Debian 15.10-0+deb12u1)" },
    {
      name: "the driver's error",
      answer: () => {
        throw new Error("[unixODBC]could not connect to server: Connection refused");
      },
      shown: "Connection failed: [unixODBC]could not connect to server: Connection refused",
    },
  ])("Test connection shows $name", async ({ answer, shown }) => {
    settingsBackend({ station: { value: "", from_system: false }, connection: { value: "DSN=quarn", from_system: false }, has_password: true });
    fakeHost.answer(Commands.testRecordsConnection, answer);
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(input("records-connection").value).toBe("DSN=quarn"));
    fireEvent.click(screen.getByTestId("records-test"));
    await waitFor(() => expect(screen.getByTestId("records-test-outcome").textContent).toBe(shown));
    // The field's connection, and no password when none was typed (the stored one serves).
    expect(fakeHost.invokedWith(Commands.testRecordsConnection)).toEqual([{ connection: "DSN=quarn" }]);
  });

  it("a failed save says why and keeps the typed values", async () => {
    settingsBackend({ station: { value: "", from_system: false }, connection: { value: "", from_system: false }, has_password: false });
    fakeHost.answer(Commands.saveRecordsSettings, () => {
      throw new Error("credential store: no secret service");
    });
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(fakeHost.invokedWith(Commands.getRecordsSettings)).toHaveLength(1));
    type("records-connection", "DSN=x");
    fireEvent.click(screen.getByTestId("records-save"));
    await waitFor(() =>
      expect(screen.getByTestId("records-save-outcome").textContent).toBe(
        "Failed to save the records settings: credential store: no secret service",
      ),
    );
    expect(input("records-connection").value).toBe("DSN=x");
  });

  it.each([
    { locale: "en", s: { state: "off" }, text: "Central records: off" },
    { locale: "en", s: { state: "waiting", waiting: 12, unreachable_since: "2026-12-16T10:32:00+08:00", last_error: "timeout" }, text: "12 waiting, server unreachable since 2026-12-16 10:32" },
    { locale: "zh-CN", s: { state: "up_to_date" }, text: "中心记录：已全部上传" },
  ] as { locale: string; s: Partial<RecordsStatus>; text: string }[])("shows the records state ($locale, $s.state) and follows it", async ({ locale, s, text }) => {
    await act(() => i18n.changeLanguage(locale));
    settingsBackend({ station: { value: "", from_system: false }, connection: { value: "", from_system: false }, has_password: false });
    status = { state: "off", waiting: 0, unreachable_since: null, last_error: null, ...s };
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(screen.getByTestId("records-status").textContent).toBe(text));
    if (s.last_error) expect(screen.getByTestId("records-last-error").textContent).toBe(s.last_error);
    act(() => fakeHost.fire("records_status", { state: "waiting", waiting: 2, unreachable_since: null, last_error: null }));
    await waitFor(() => expect(screen.getByTestId("records-status").textContent).toBe(locale === "en" ? "2 waiting to be sent" : "2 条等待上传"));
  });
});
