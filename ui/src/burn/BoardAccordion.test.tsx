import { fireEvent, render, screen } from "@testing-library/react";
import { useState } from "react";
import { describe, expect, it, vi } from "vitest";
import "../shell/i18n";
import BoardAccordion, { nextOpenPanels } from "./BoardAccordion";
import { syncBoardCount, updateBoard } from "./rules";
import { type BoardConfig, createBoardConfig } from "./settings";

vi.setConfig({ testTimeout: 20000 });

const placeholders = { netHost: "host", netBoard: "board", netMask: "mask", netGw: "gw" };

/** A page-like owner: board changes replace the list, as the record does. */
function Harness({ initial, linkType }: { initial: BoardConfig[]; linkType: string }) {
  const [boards, setBoards] = useState(initial);
  return (
    <>
      <button onClick={() => setBoards(syncBoardCount(boards, boards.length + 1, []))}>add</button>
      <BoardAccordion
        boards={boards}
        linkType={linkType}
        scannedPorts={["COM3"]}
        scanning={false}
        onScan={() => {}}
        onChange={(i, patch) => setBoards(updateBoard(boards, i, patch))}
        placeholders={placeholders}
      />
    </>
  );
}

const openBoards = () =>
  [...document.querySelectorAll(".board-accordion .ant-collapse-item")]
    .map((el, i) => (el.classList.contains("ant-collapse-item-active") ? i + 1 : 0))
    .filter((n) => n > 0);
const title = (n: number) => screen.getByText(`板卡 ${n}`);

function threeBoards() {
  return syncBoardCount([createBoardConfig(0)], 3, []);
}

describe("board accordion", () => {
  it("opens all at first; a closed title opens alone; the open one closes", () => {
    render(<Harness initial={threeBoards()} linkType="ethernet" />);
    expect(openBoards()).toEqual([1, 2, 3]);
    fireEvent.click(title(2));
    expect(openBoards()).toEqual([1, 3]);
    fireEvent.click(title(2));
    expect(openBoards()).toEqual([2]);
    fireEvent.click(title(3));
    expect(openBoards()).toEqual([3]);
    fireEvent.click(title(3));
    expect(openBoards()).toEqual([]);
  });

  it("a change to any board field, or to the list, opens all panels again", () => {
    render(<Harness initial={threeBoards()} linkType="ethernet" />);
    fireEvent.click(title(1));
    fireEvent.click(title(3));
    expect(openBoards()).toEqual([2]);
    fireEvent.change(screen.getByTestId("net_gw-2"), { target: { value: "10.0.0.1" } });
    expect(openBoards()).toEqual([1, 2, 3]);
    expect((screen.getByTestId("net_gw-2") as HTMLInputElement).value).toBe("10.0.0.1");

    fireEvent.click(title(1));
    fireEvent.click(title(1));
    expect(openBoards()).toEqual([1]);
    fireEvent.click(screen.getByText("add"));
    expect(openBoards()).toEqual([1, 2, 3, 4]);
  });

  it.each<[string, string[], string[]]>([
    ["usb", [], []],
    ["serial", ["serial-port-1", "baudrate-1"], ["net_host_ip-1"]],
    ["ethernet", ["net_host_ip-1", "net_board_ip-1", "net_mask-1", "net_gw-1"], ["serial-port-1"]],
    ["serial_ethernet", ["serial-port-1", "net_board_ip-1"], []],
  ])("link %s shows its groups", (linkType, shown, hidden) => {
    render(<Harness initial={[createBoardConfig(0)]} linkType={linkType} />);
    for (const id of shown) expect(screen.getByTestId(id)).toBeInTheDocument();
    for (const id of hidden) expect(screen.queryByTestId(id)).toBeNull();
  });

  it("network fields show the placeholders taken at creation", () => {
    render(<Harness initial={[createBoardConfig(0)]} linkType="ethernet" />);
    expect(screen.getByTestId("net_board_ip-1")).toHaveAttribute("placeholder", "board");
    expect(screen.getByTestId("net_board_ip-1")).toHaveValue("192.168.1.10");
  });
});

describe("nextOpenPanels", () => {
  it.each<[string[], string[], string[]]>([
    [["a", "b", "c"], ["a", "c"], ["a", "c"]],
    [["a"], ["a", "b"], ["b"]],
    [[], ["c"], ["c"]],
    [["b"], [], []],
  ])("%j clicked to %j gives %j", (current, requested, expected) => {
    expect(nextOpenPanels(current, requested)).toEqual(expected);
  });
});
