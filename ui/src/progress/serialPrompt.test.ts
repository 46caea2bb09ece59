import { withWork, serialStepFor, workOrderRequired } from "../burn/workContext";
import type { OperatorView } from "../recipes/operatorView";
import { newRunContext, retryContext } from "../burn/runContext";
import { readAnswer, withSerials } from "../burn/scanSerials";
import { readPromptSlots } from "./serialRequest";
import type { BurnSettings } from "../burn/settings";
import type { StationWork } from "../burn/stationWork";
import { allScanned, askAgain, enter, entries, formProblem, startPrompt } from "./serialPrompt";

describe("serial prompt", () => {
  it.each([
    ["SN-0001", null],
    ["", "empty"],
    ["x".repeat(64), null],
    ["号".repeat(64), null],
    ["x".repeat(65), "too_long"],
    ["A\tB", "control"],
    ["A\u007f", "control"],
    ["A\u0085", "control"],
    ["A\u2028", "control"],
  ])("takes %j as %s", (serial, problem) => {
    expect(formProblem(serial)).toBe(problem);
  });

  it("asks each slot in turn, keeps a slot with a problem, and trims a scanner's spaces", () => {
    let s = startPrompt([
      { board: 1, label: "/dev/ttyUSB0" },
      { board: 3, label: "/dev/ttyUSB2" },
      { board: 4, label: "/dev/ttyUSB3" },
    ]);
    s = enter(s, " SN-1 ");
    expect(s.index).toBe(1);
    s = enter(s, "SN-1");
    expect([s.index, s.problem]).toEqual([1, "duplicate"]);
    s = enter(s, "");
    expect([s.index, s.problem]).toEqual([1, "empty"]);
    s = enter(s, "SN-3");
    s = enter(s, "SN-4");
    expect(allScanned(s)).toBe(true);
    expect(entries(s)).toEqual([
      { board: 1, serial: "SN-1", rework: false },
      { board: 3, serial: "SN-3", rework: false },
      { board: 4, serial: "SN-4", rework: false },
    ]);
    // Scanning one slot again goes back to the end: the others keep theirs.
    s = enter(askAgain(s, 0), "SN-9");
    expect(allScanned(s)).toBe(true);
    expect(entries(s).map((e) => e.serial)).toEqual(["SN-9", "SN-3", "SN-4"]);
  });
});

describe("the run's work context", () => {
  const settings = {
    linkType: "serial",
    boardConfigs: [1, 2].map((i) => ({ serial: { port: `/dev/ttyUSB${i - 1}` }, network: { net_board_ip: "" } })),
  } as unknown as BurnSettings;
  const work = (w: Partial<StationWork>): StationWork => ({
    workOrder: "WO-1",
    serials: { 1: "T-1 ", 2: "" },
    scanSerials: false,
    shiftStarts: ["06:00"],
    ...w,
  });

  it("carries the work order and the typed serials, or leaves serials to the scan", () => {
    const run = newRunContext([1, 2]);
    expect(withWork(run, work({})).work_order).toBe("WO-1");
    expect(withWork(run, work({})).boards.map((b) => b.serial)).toEqual(["T-1", ""]);
    expect(withWork(run, work({ scanSerials: true })).boards.map((b) => b.serial)).toEqual(["", ""]);
  });

  it("starts with the scanned serials, or not at all when cancelled or refused", async () => {
    const run = newRunContext([1, 2]);
    const remembered: unknown[] = [];
    const asked: unknown[] = [];
    const step = (answer: { board: number; serial: string; rework: boolean }[] | null) => ({
      ask: async (slots: unknown) => {
        asked.push(slots);
        return answer;
      },
      remember: (e: unknown) => remembered.push(e),
      refuse: vi.fn(),
      check: vi.fn(async () => ({ ok: false, central: "none" as const, central_error: null, boards: [] })),
    });
    const scanned = [
      { board: 1, serial: "S-1", rework: false },
      { board: 2, serial: "S-2", rework: true },
    ];
    const scan = await serialStepFor(settings, work({ scanSerials: true }), step(scanned))(run);
    expect(asked[0]).toEqual([
      { board: 1, label: "/dev/ttyUSB0" },
      { board: 2, label: "/dev/ttyUSB1" },
    ]);
    expect(scan?.boards).toEqual(scanned);
    expect(remembered).toEqual([scanned]);
    expect(await serialStepFor(settings, work({ scanSerials: true }), step(null))(run)).toBeNull();

    // Typed serials are checked the same way; a refusal starts nothing.
    const typed = step(null);
    expect(await serialStepFor(settings, work({}), typed)(withWork(run, work({})))).toBeNull();
    expect(typed.check).toHaveBeenCalledWith([{ board: 1, serial: "T-1", rework: false }]);
    expect(typed.refuse).toHaveBeenCalled();
    const none = step(null);
    expect(await serialStepFor(settings, work({ serials: {} }), none)(run)).toBe(run);
    expect(none.check).not.toHaveBeenCalled();
  });
});

describe("the serials' answer between the windows", () => {
  it.each([
    [{ boards: null }, null],
    [{}, null],
    [{ boards: [{ board: 1, serial: "S" }] }, [{ board: 1, serial: "S", rework: false }]],
    [{ boards: [{ board: 2, serial: "S", rework: true }] }, [{ board: 2, serial: "S", rework: true }]],
    [{ boards: [{ board: "1", serial: "S" }] }, null],
    [{ boards: [null] }, null],
  ])("reads %j as %j", (payload, entries) => {
    expect(readAnswer(payload)).toEqual(entries);
  });

  it.each([
    [[{ board: 1, label: "COM3" }, { board: 4 }], [{ board: 1, label: "COM3" }, { board: 4, label: "" }]],
    [[], null],
    [[{ board: 0 }], null],
    [[{ board: 1.5 }], null],
    ["slots", null],
  ])("reads the slots %j as %j", (slots, read) => {
    expect(readPromptSlots(slots)).toEqual(read);
  });

  it("puts each scanned serial on its slot, a retry's slots keeping theirs", () => {
    const run = newRunContext([2, 5]);
    const scanned = withSerials(run, [
      { board: 5, serial: "S-5", rework: true },
      { board: 2, serial: "S-2", rework: false },
    ]);
    expect(scanned.boards).toEqual([
      { board: 2, serial: "S-2", rework: false },
      { board: 5, serial: "S-5", rework: true },
    ]);
    expect(retryContext(scanned, [5]).boards).toEqual([{ board: 5, serial: "S-5", rework: true }]);
  });
});

describe("a recipe that requires a work order", () => {
  const operator = (policy: Record<string, unknown>) =>
    ({ kind: "operator", recipe: { policy } }) as unknown as OperatorView;
  it.each([
    [{ kind: "engineer" } as OperatorView, false],
    [{ kind: "loading" } as OperatorView, false],
    [operator({ allow_port_changes: true }), false],
    [operator({ require_work_order: false }), false],
    [operator({ require_work_order: true }), true],
  ])("%j requires one: %s", (view, required) => {
    expect(workOrderRequired(view)).toBe(required);
  });
});
