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
    {
      name: "the server's answer",
      answer: () => "PostgreSQL 15.10 (Debian 15.10-0+deb12u1)",
      shown: "The server answered: PostgreSQL 15.10 (Debian 15.10-0+deb12u1)",
      failed: false,
    },
    {
      name: "the driver's error",
      answer: () => {
        throw new Error("[unixODBC]could not connect to server: Connection refused");
      },
      shown: "Connection failed: [unixODBC]could not connect to server: Connection refused",
      failed: true,
    },
    {
      name: "a refused login",
      answer: () => {
        throw new Error("connection to server failed: FATAL:  password authentication failed for user \"st\" (SQLSTATE 08001)");
      },
      shown: "Connection failed: connection to server failed: FATAL:  password authentication failed for user \"st\" (SQLSTATE 08001)",
      failed: true,
    },
  ])("Test connection shows $name", async ({ answer, shown, failed }) => {
    settingsBackend({ station: { value: "", from_system: false }, connection: { value: "DSN=quarn", from_system: false }, has_password: true });
    fakeHost.answer(Commands.testRecordsConnection, answer);
    render(<RecordsSettingsCard />);
    await waitFor(() => expect(input("records-connection").value).toBe("DSN=quarn"));
    fireEvent.click(screen.getByTestId("records-test"));
    await waitFor(() => expect(screen.getByTestId("records-test-outcome").textContent).toBe(shown));
    // A failure is red, a success green.
    expect(screen.getByTestId("records-test-outcome").className).toContain(failed ? "ant-alert-error" : "ant-alert-success");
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

  const since = "2026-12-16T10:32:00+08:00";
  const login = "connection to server failed: FATAL:  password authentication failed for user \"st\" (SQLSTATE 08001)";
  it.each([
    { s: { state: "off" }, en: "Central records: off", zh: "中心记录：未启用" },
    { s: { state: "connecting" }, en: "Central records: connecting...", zh: "中心记录：正在连接..." },
    { s: { state: "up_to_date" }, en: "Central records: up to date", zh: "中心记录：已全部上传" },
    { s: { state: "waiting", waiting: 3 }, en: "3 waiting to be sent", zh: "3 条等待上传" },
    {
      s: { state: "waiting", cause: "unreachable", waiting: 12, unreachable_since: since, last_error: "timeout expired" },
      en: "12 waiting, server unreachable since 2026-12-16 10:32",
      zh: "12 条等待上传，服务器自 2026-12-16 10:32 起无法连接",
    },
    {
      s: { state: "waiting", cause: "login", waiting: 0, last_error: login },
      en: "0 waiting: the server refused the login",
      zh: "0 条等待上传：服务器拒绝登录",
    },
    {
      s: { state: "waiting", cause: "permission", waiting: 2, last_error: "ERROR: permission denied for table burn_records" },
      en: "2 waiting: this account may not write the records (permission denied)",
      zh: "2 条等待上传：此账户无权写入记录（权限不足）",
    },
    {
      s: { state: "waiting", cause: "refused", waiting: 5, last_error: "ERROR: relation \"burn_records\" does not exist" },
      en: "5 waiting: the server refuses the records",
      zh: "5 条等待上传：服务器拒收记录",
    },
    {
      s: { state: "waiting", cause: "store", waiting: 1, last_error: "station records: disk I/O error" },
      en: "1 waiting: the station's record store failed",
      zh: "1 条等待上传：本工位的记录库出错",
    },
    {
      s: { state: "up_to_date", rejected: 1, rejected_error: "ERROR: value too long (SQLSTATE 22001)" },
      en: "Central records: up to date",
      zh: "中心记录：已全部上传",
      rejectedEn: "1 record refused by the server: ERROR: value too long (SQLSTATE 22001)",
      rejectedZh: "1 条记录被服务器拒收：ERROR: value too long (SQLSTATE 22001)",
    },
    {
      s: { state: "waiting", waiting: 4, rejected: 2, rejected_error: "ERROR: check constraint" },
      en: "4 waiting to be sent",
      zh: "4 条等待上传",
      rejectedEn: "2 records refused by the server: ERROR: check constraint",
      rejectedZh: "2 条记录被服务器拒收：ERROR: check constraint",
    },
  ] as { s: Partial<RecordsStatus>; en: string; zh: string; rejectedEn?: string; rejectedZh?: string }[])(
    "shows the records state ($s.state, $s.cause) in both languages and follows it",
    async ({ s, en, zh, rejectedEn, rejectedZh }) => {
      for (const [locale, text, rejected] of [
        ["en", en, rejectedEn],
        ["zh-CN", zh, rejectedZh],
      ] as const) {
        await act(() => i18n.changeLanguage(locale));
        settingsBackend({ station: { value: "", from_system: false }, connection: { value: "", from_system: false }, has_password: false });
        status = { state: "off", waiting: 0, unreachable_since: null, last_error: null, ...s };
        const { unmount } = render(<RecordsSettingsCard />);
        await waitFor(() => expect(screen.getByTestId("records-status").textContent).toBe(text));
        if (s.last_error) expect(screen.getByTestId("records-last-error").textContent).toBe(s.last_error);
        else expect(screen.queryByTestId("records-last-error")).toBeNull();
        if (rejected) expect(screen.getByTestId("records-rejected").textContent).toBe(rejected);
        else expect(screen.queryByTestId("records-rejected")).toBeNull();
        act(() => fakeHost.fire("records_status", { state: "waiting", waiting: 2, unreachable_since: null, last_error: null }));
        await waitFor(() => expect(screen.getByTestId("records-status").textContent).toBe(locale === "en" ? "2 waiting to be sent" : "2 条等待上传"));
        unmount();
      }
    },
  );
  it("shows the station store's notices until acknowledged, and a lock while it lasts, in both languages", async () => {
    const notice = 'The station\'s record store was damaged; it was set aside as "x.damaged-1" (16 records recovered).';
    const okStore = { state: "ok", locked_since: null, lock_error: null, pending: 0, notices: [] } as const;
    for (const [locale, shown, locked, ok] of [
      ["en", `Station record store: ${notice}`, "The station's record store is locked by another program since 2026-12-16 10:32: records wait and are kept", "OK"],
      ["zh-CN", `本工位记录库：${notice}`, "本工位记录库自 2026-12-16 10:32 起被其他程序锁定：记录等待写入，不会丢失", "知道了"],
    ] as const) {
      await act(() => i18n.changeLanguage(locale));
      settingsBackend({ station: { value: "", from_system: false }, connection: { value: "", from_system: false }, has_password: false });
      status = {
        state: "off",
        waiting: 0,
        unreachable_since: null,
        last_error: null,
        store: { ...okStore, state: "replaced", notices: [{ id: 3, at: "2026-12-16T10:30:00+08:00", message: notice }] },
      };
      fakeHost.answer(Commands.acknowledgeRecordsNotices, () => ({ ...status, store: okStore }));
      const { unmount } = render(<RecordsSettingsCard />);
      await waitFor(() => expect(screen.getByTestId("records-store-notice").textContent).toBe(shown + ok));
      fireEvent.click(screen.getByTestId("records-store-acknowledge"));
      await waitFor(() => expect(fakeHost.invokedWith(Commands.acknowledgeRecordsNotices).length).toBeGreaterThan(0));
      act(() => fakeHost.fire("records_status", { ...status, store: okStore }));
      await waitFor(() => expect(screen.queryByTestId("records-store-notice")).toBeNull());
      act(() =>
        fakeHost.fire("records_status", {
          ...status,
          store: { ...okStore, state: "locked", locked_since: "2026-12-16T10:32:00+08:00", lock_error: "database is locked", pending: 1 },
        }),
      );
      await waitFor(() => expect(screen.getByTestId("records-store-locked").textContent).toBe(locked));
      unmount();
    }
  });
});
