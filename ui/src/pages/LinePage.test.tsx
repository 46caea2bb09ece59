import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { Commands } from "../host/commands";
import { fakeHost } from "../host/fakeHost";
import type { LineStation, LineView } from "../records/yield";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import { resetStationWorkForTests } from "../burn/stationWork";
import LinePage from "./LinePage";
import { LINE_REFRESH_MS, nextState } from "./linePage";

const counts = (passed: number, failed: number, boards: number, first_pass: number) => ({
  passed,
  failed,
  boards,
  first_pass,
  fpy: boards === 0 ? null : first_pass / boards,
});

const station = (s: Partial<LineStation>): LineStation => ({
  station: "st-1",
  last_started_at: "2026-12-17T10:30:00.000+08:00",
  last_finished_at: "2026-12-17T10:32:05.120+08:00",
  last_result: "success",
  work_order: "WO-7",
  shift: counts(9, 1, 8, 7),
  waiting: 0,
  seen_at: "2026-12-17T10:32:30.000+08:00",
  online: true,
  ...s,
});

const view = (v: Partial<LineView>): LineView => ({
  central: "ok",
  central_error: null,
  this_station: "st-1",
  shift_since: "2026-12-17T06:00:00.000+08:00",
  stations: [station({}), station({ station: "st-2", online: false, waiting: 12, shift: counts(0, 0, 0, 0) })],
  work_order: null,
  runs: null,
  ...v,
});

function rows(): string[][] {
  const table = screen.getByTestId("line-stations");
  return [...table.querySelectorAll("tbody tr.ant-table-row")].map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""),
  );
}

describe("LinePage", () => {
  beforeEach(async () => {
    vi.spyOn(logger, "error").mockImplementation(() => {});
    window.localStorage.clear();
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    {
      name: "the line",
      answer: view({}),
      state: "line",
      alert: null,
      rows: [
        ["st-1", "Online", "2026-12-17 10:32:05 · success", "WO-7", "9", "1", "87.5 %", "0"],
        ["st-2", "Offline", "2026-12-17 10:32:05 · success", "WO-7", "0", "0", "—", "12"],
      ],
    },
    {
      name: "no central database: this station only",
      answer: view({ central: "none", stations: [station({ last_started_at: null, last_finished_at: null, last_result: null, work_order: null })] }),
      state: "station",
      alert: ["line-no-central", "No central database is set: this station only."],
      rows: [["st-1", "This station", "—", "—", "9", "1", "87.5 %", "0"]],
    },
    {
      name: "the database does not answer",
      answer: view({ central: "unreachable", central_error: "timeout expired", stations: [station({ waiting: 3 })] }),
      state: "unreachable",
      alert: ["line-unreachable", "The central database does not answer: this station only.timeout expired"],
      rows: [["st-1", "This station", "2026-12-17 10:32:05 · success", "WO-7", "9", "1", "87.5 %", "3"]],
    },
  ])("shows $name", async ({ answer, state, alert, rows: expected }) => {
    fakeHost.answer(Commands.getLineView, () => answer);
    render(<LinePage />);
    await waitFor(() => expect(screen.getByTestId("line-page").dataset.state).toBe(state));
    expect(rows()).toEqual(expected);
    for (const id of ["line-no-central", "line-unreachable"]) {
      if (alert?.[0] === id) expect(screen.getByTestId(id)).toHaveTextContent(alert[1]);
      else expect(screen.queryByTestId(id)).toBeNull();
    }
  });

  it("reads again every 10 s while shown, and stops when it is gone", async () => {
    vi.useFakeTimers({ shouldAdvanceTime: true });
    try {
      let answers = 0;
      fakeHost.answer(Commands.getLineView, () => {
        answers++;
        return answers === 1 ? view({}) : view({ central: "unreachable", central_error: "gone", stations: [station({})] });
      });
      const page = render(<LinePage />);
      await waitFor(() => expect(screen.getByTestId("line-page").dataset.state).toBe("line"));
      await act(() => vi.advanceTimersByTimeAsync(LINE_REFRESH_MS));
      await waitFor(() => expect(screen.getByTestId("line-page").dataset.state).toBe("unreachable"));
      expect(fakeHost.invokedWith(Commands.getLineView)).toHaveLength(2);
      page.unmount();
      await act(() => vi.advanceTimersByTimeAsync(3 * LINE_REFRESH_MS));
      expect(fakeHost.invokedWith(Commands.getLineView)).toHaveLength(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("asks for a station's runs on a click and for a work order's totals", async () => {
    window.localStorage.setItem("station_work_v1", JSON.stringify({ shiftStarts: ["07:00", "19:00"] }));
    resetStationWorkForTests();
    fakeHost.answer(Commands.getLineView, (args) => {
      const runs =
        args.station === "st-2"
          ? [
              {
                run_id: "r1",
                started_at: "2026-12-17T10:30:00.000+08:00",
                finished_at: null,
                work_order: "WO-7",
                retry: true,
                boards: [{ board: 2, result: "failed", uid: "U2", board_serial: "SN-2", rework: false }],
              },
            ]
          : null;
      const totals = args.workOrder === "WO-7" ? { ...counts(30, 2, 30, 28), work_order: "WO-7", stations: 2 } : null;
      return view({ runs, work_order: totals });
    });
    render(<LinePage />);
    await waitFor(() => expect(rows()).toHaveLength(2));
    expect(fakeHost.invokedWith(Commands.getLineView)[0]).toMatchObject({ shiftStarts: ["07:00", "19:00"] });
    fireEvent.click(screen.getByTestId("line-station-st-2"));
    const runs = await screen.findByTestId("line-runs");
    expect(within(runs).getByTestId("line-run")).toHaveTextContent("RetryWO-72:SN-2");
    const filter = screen.getByTestId("line-work-order-filter");
    fireEvent.change(filter, { target: { value: " WO-7 " } });
    fireEvent.keyDown(filter, { key: "Enter", code: "Enter", keyCode: 13 });
    expect(await screen.findByTestId("line-work-order-totals")).toHaveTextContent(
      "Work order WO-730 passed, 2 failed, first-pass yield 93.3 % (28 of 30 boards); stations: 2",
    );
    expect(fakeHost.invokedWith(Commands.getLineView).at(-1)).toMatchObject({ workOrder: "WO-7", station: "st-2" });
  });

  it("keeps the line last read when the command itself fails", () => {
    const line = nextState({ kind: "loading" }, { view: view({}) });
    const failed = nextState(line, { error: "backend gone" });
    expect(failed).toEqual({ kind: "failed", error: "backend gone", last: view({}) });
    const unreachable = nextState(failed, { view: view({ central: "unreachable", central_error: "x" }) });
    expect(unreachable).toMatchObject({ kind: "unreachable", error: "x", last: view({}) });
  });
});
