import { Commands } from "../host/commands";
import { act, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { fakeHost } from "../host/fakeHost";
import i18n from "../shell/i18n";
import type { InterruptedRun } from "./interruptedRuns";
import { InterruptedRunsNotice } from "./InterruptedRunsNotice";

const runs: InterruptedRun[] = [
  { run_id: "r1", started_at: "2027-01-04T23:50:01.120+08:00", seen_at: "2027-01-04T23:51:30.000+08:00", boards: [2, 5] },
  { run_id: "r2", started_at: "2027-01-05T08:00:00.000+08:00", seen_at: null, boards: [1] },
];

describe("the interrupted runs' notice on the burn page", () => {
  it.each([
    ["en", "Slots 2, 5 have no result", "Acknowledge"],
    ["zh-CN", "槽位 2, 5 没有结果", "知道了"],
  ])("names the slots of each run in %s until each is acknowledged", async (language, slots, button) => {
    await act(() => i18n.changeLanguage(language));
    let listed = [...runs];
    fakeHost.answer(Commands.getInterruptedRuns, () => listed);
    fakeHost.answer(Commands.acknowledgeInterruptedRuns, (args) => {
      listed = listed.filter((r) => !(args.run_ids as string[]).includes(r.run_id));
      return null;
    });
    render(<InterruptedRunsNotice />);
    await waitFor(() => expect(screen.getByTestId("interrupted-runs").textContent).toContain(slots));
    expect(screen.getByTestId("interrupted-runs").textContent).toContain("2027-01-04 23:50:01");
    fireEvent.click(screen.getAllByRole("button", { name: button })[0]);
    await waitFor(() => expect(screen.getByTestId("interrupted-runs").textContent).not.toContain(slots));
    expect(fakeHost.invokedWith(Commands.acknowledgeInterruptedRuns)).toEqual([{ run_ids: ["r1"] }]);
    fireEvent.click(screen.getByRole("button", { name: button }));
    await waitFor(() => expect(screen.queryByTestId("interrupted-runs")).toBeNull());
  });

  it("shows nothing when no run was interrupted", async () => {
    fakeHost.answer(Commands.getInterruptedRuns, () => []);
    render(<InterruptedRunsNotice />);
    await waitFor(() => expect(fakeHost.invokedWith(Commands.getInterruptedRuns)).toHaveLength(1));
    expect(screen.queryByTestId("interrupted-runs")).toBeNull();
  });
});
