import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import type { BoardRecord, BoardRecords, RecentRun } from "../records/api";
import i18n from "../shell/i18n";
import logger from "../shell/logger";
import HistoryPage, { RECENT_RUNS_LIMIT } from "./HistoryPage";

const IMAGE = "9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08";
const TOOL = "60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752";

const record = (r: Partial<BoardRecord>): BoardRecord => ({
  record_id: "r1",
  station: "st-1",
  board: 1,
  uid: "0bdc23a9",
  result: "success",
  started_at: "2026-12-17T10:30:00+08:00",
  finished_at: "2026-12-17T10:32:05.120+08:00",
  image_dir: "/images/k2",
  image_digest: IMAGE,
  tool_sha256: TOOL,
  tool_version: "3.1.4",
  ...r,
});

const run = (r: Partial<RecentRun>): RecentRun => ({
  run_id: "run-1",
  retry_of: null,
  station: "st-1",
  started_at: "2026-12-17T10:30:00+08:00",
  finished_at: "2026-12-17T10:32:05+08:00",
  product: "K2",
  image_digest: IMAGE,
  boards: 3,
  succeeded: 2,
  failed: 1,
  unfinished: 0,
  ...r,
});

/** The text of each row of a table, cell by cell. */
function rows(testId: string): string[][] {
  const table = screen.getByTestId(testId);
  return [...table.querySelectorAll("tbody tr.ant-table-row")].map((tr) =>
    [...tr.querySelectorAll("td")].map((td) => td.textContent ?? ""),
  );
}

function scan(uid: string) {
  const input = screen.getByTestId("history-uid");
  fireEvent.change(input, { target: { value: uid } });
  // A scanner's Enter goes down and up: the field takes the next Enter only after an up.
  fireEvent.keyDown(input, { key: "Enter", code: "Enter", keyCode: 13 });
  fireEvent.keyUp(input, { key: "Enter", code: "Enter", keyCode: 13 });
}

describe("HistoryPage", () => {
  beforeEach(async () => {
    vi.spyOn(logger, "error").mockImplementation(() => {});
    vi.spyOn(logger, "warning").mockImplementation(() => {});
    fakeHost.answer(Commands.listRecentRuns, () => []);
    await act(() => i18n.changeLanguage("en"));
  });
  afterEach(() => vi.restoreAllMocks());

  it.each([
    {
      name: "the central database answered",
      answer: { source: "central", central_error: null, records: [record({}), record({ record_id: "r0", station: "st-2", result: "failed", finished_at: "2026-12-16T09:00:00+08:00", tool_version: null })] },
      source: "2 records from the central database",
      warning: null,
    },
    {
      name: "the central database did not answer: the station's records",
      answer: { source: "station", central_error: "could not connect to server", records: [record({})] },
      source: "1 records from this station",
      warning: "The central database did not answer: could not connect to server",
    },
  ] as { name: string; answer: BoardRecords; source: string; warning: string | null }[])(
    "a scanned UID: $name",
    async ({ answer, source, warning }) => {
      fakeHost.answer(Commands.findBoardRecords, () => answer);
      render(<HistoryPage />);
      scan("  0bdc23a9 ");
      await waitFor(() => expect(screen.getByTestId("history-source").textContent).toContain(source));
      expect(fakeHost.invokedWith(Commands.findBoardRecords)).toEqual([{ uid: "0bdc23a9" }]);
      expect(screen.queryByTestId("history-central-error")?.textContent ?? null).toBe(warning);
      const shown = rows("history-records");
      // Newest first, as answered; digests short; the tool's version beside its digest.
      expect(shown[0]).toEqual(["2026-12-17 10:32:05", "st-1", "1", "Success", IMAGE.slice(0, 12), `${TOOL.slice(0, 12)}3.1.4`]);
      if (shown.length > 1) expect(shown[1]).toEqual(["2026-12-16 09:00:00", "st-2", "1", "Failed", IMAGE.slice(0, 12), TOOL.slice(0, 12)]);
    },
  );

  it("shows only the latest scan's answer, however the answers cross", async () => {
    const answers = new Map<string, (a: BoardRecords) => void>();
    fakeHost.answer(Commands.findBoardRecords, (args) => new Promise((resolve) => answers.set(String(args.uid), resolve)));
    render(<HistoryPage />);
    scan("aaaa");
    scan("bbbb");
    await waitFor(() => expect([...answers.keys()]).toEqual(["aaaa", "bbbb"]));
    await act(async () => answers.get("bbbb")!({ source: "station", central_error: null, records: [record({ station: "newer" })] }));
    await act(async () => answers.get("aaaa")!({ source: "station", central_error: null, records: [record({ station: "older" })] }));
    expect(rows("history-records").map((r) => r[1])).toEqual(["newer"]);
  });

  it.each([
    { name: "no records", answer: () => ({ source: "central", central_error: null, records: [] }), shown: "No records of board 0bdc23a9" },
    {
      name: "a failed lookup",
      answer: () => {
        throw new Error("station store: unable to open database file");
      },
      shown: "Lookup failed: station store: unable to open database file",
    },
  ])("says so for $name", async ({ answer, shown }) => {
    fakeHost.answer(Commands.findBoardRecords, answer);
    render(<HistoryPage />);
    scan("0bdc23a9");
    await waitFor(() => expect(screen.getByTestId("history-page").textContent).toContain(shown));
  });

  it("an empty field asks nothing", async () => {
    fakeHost.answer(Commands.findBoardRecords, () => ({ source: "station", central_error: null, records: [] }));
    render(<HistoryPage />);
    scan("   ");
    fireEvent.click(screen.getByTestId("history-search"));
    await act(async () => {});
    expect(fakeHost.invokedWith(Commands.findBoardRecords)).toEqual([]);
  });

  it("lists the station's last runs and lists them again on Refresh", async () => {
    let answer = [run({}), run({ run_id: "run-0", retry_of: "run-x", product: "TVLM300", boards: 1, succeeded: 1, failed: 0 })];
    fakeHost.answer(Commands.listRecentRuns, () => answer);
    render(<HistoryPage />);
    await waitFor(() => expect(rows("history-runs")).toHaveLength(2));
    await waitFor(() => expect(screen.getByTestId("history-runs-refresh")).not.toHaveClass("ant-btn-loading"));
    expect(fakeHost.invokedWith(Commands.listRecentRuns)[0]).toEqual({ limit: RECENT_RUNS_LIMIT });
    expect(rows("history-runs")).toEqual([
      ["2026-12-17 10:30:00", "st-1", "K2", IMAGE.slice(0, 12), "3", "2", "1", "0"],
      ["2026-12-17 10:30:00 retry", "st-1", "TVLM300", IMAGE.slice(0, 12), "1", "1", "0", "0"],
    ]);
    answer = [run({ run_id: "run-2", station: "st-9" })];
    fireEvent.click(screen.getByTestId("history-runs-refresh"));
    await waitFor(() => expect(fakeHost.invokedWith(Commands.listRecentRuns)).toHaveLength(2));
    await waitFor(() => expect(rows("history-runs").map((r) => r[1])).toEqual(["st-9"]));
  });

  it("a station name cut to its column shows whole on hover", async () => {
    const station = "assembly-line-3-station-12-north-hall";
    fakeHost.answer(Commands.listRecentRuns, () => [run({ station })]);
    render(<HistoryPage />);
    await waitFor(() => expect(rows("history-runs")).toHaveLength(1));
    const cell = screen.getByTestId("history-runs").querySelector("tbody td.history-cut")!;
    expect(cell.textContent).toBe(station);
    fireEvent.mouseEnter(cell.querySelector("span")!);
    await waitFor(() => expect(document.querySelector(".ant-tooltip-inner")?.textContent).toBe(station));
  });

  it("reads in Chinese", async () => {
    await act(() => i18n.changeLanguage("zh-CN"));
    fakeHost.answer(Commands.listRecentRuns, () => [run({})]);
    render(<HistoryPage />);
    expect(screen.getByPlaceholderText("扫描或输入 UID 后按回车")).toBeInTheDocument();
    await waitFor(() => expect(rows("history-runs")).toHaveLength(1));
    const header = within(screen.getByTestId("history-runs")).getAllByRole("columnheader").map((h) => h.textContent);
    expect(header).toEqual(["时间", "工位", "产品", "镜像", "板卡数", "成功", "失败", "未完成"]);
  });
});
