import { describe, expect, it, vi } from "vitest";
import {
  createBoardConfig,
  createDefaultSettings,
  loadSettings,
  mergeStoredSettings,
  saveSettings,
} from "./settings";

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe("defaults", () => {
  it("has one board with the first board's defaults", () => {
    const s = createDefaultSettings();
    expect(s.boardConfigs).toHaveLength(1);
    expect(s.boardConfigs[0]).toMatchObject({
      status: "idle",
      serial: { port: "", baudrate: 115200 },
      network: {
        net_host_ip: "192.168.1.100",
        net_board_ip: "192.168.1.10",
        net_mask: "255.255.255.0",
        net_gw: "192.168.1.1",
      },
    });
    expect(s.boardConfigs[0].id).toMatch(UUID_V4);
    expect(s).toMatchObject({ productType: "K2", linkType: "usb", dlMode: "fastboot", rebootAfterBurn: true, batchNum: 1 });
  });

  it("gives later boards the scanned port and address of their own position", () => {
    const ports = ["COM3", "COM4", "COM5"];
    expect(createBoardConfig(0, ports).serial.port).toBe("");
    expect(createBoardConfig(1, ports).serial.port).toBe("COM4");
    expect(createBoardConfig(3, ports).serial.port).toBe("");
    expect(createBoardConfig(7).network.net_board_ip).toBe("192.168.1.17");
    expect(createBoardConfig(1).id).not.toBe(createBoardConfig(1).id);
  });
});

describe("mergeStoredSettings", () => {
  const log = () => ({ error: vi.fn() });

  it("keeps unknown members and takes nested values whole", () => {
    const l = log();
    const stored = {
      productType: "TVLM300",
      futureOption: { a: 1 },
      boardConfigs: [{ id: "x", serial: { port: "COM9" } }],
    };
    const s = mergeStoredSettings(JSON.stringify(stored), l);
    expect(s.productType).toBe("TVLM300");
    expect(s.futureOption).toEqual({ a: 1 });
    // Taken whole: no default baud rate is filled into the stored board.
    expect(s.boardConfigs).toEqual([{ id: "x", serial: { port: "COM9" } }]);
    expect(s.linkType).toBe("usb");
    expect(JSON.parse(JSON.stringify(s)).futureOption).toEqual({ a: 1 });
    expect(l.error).not.toHaveBeenCalled();
  });

  it.each([
    ["missing", { batchNum: 4 }],
    ["null", { batchNum: 4, boardConfigs: null }],
  ])("a %s board list gives one default board; batchNum is taken unchanged", (_n, stored) => {
    const s = mergeStoredSettings(JSON.stringify(stored), log());
    expect(s.batchNum).toBe(4);
    expect(s.boardConfigs).toHaveLength(1);
    expect(s.boardConfigs[0].network.net_board_ip).toBe("192.168.1.10");
  });

  it.each(["{not json", "[1,2]", '"text"', "42", "null"])(
    "%j gives the defaults and logs the load error",
    (raw) => {
      const l = log();
      const s = mergeStoredSettings(raw, l);
      expect(s).toEqual({ ...createDefaultSettings(), boardConfigs: [expect.objectContaining({ status: "idle" })] });
      expect(Object.keys(s)).not.toContain("0");
      expect(l.error).toHaveBeenCalledWith("Config load error for key burn_config_v1:", expect.anything());
    },
  );

  it("no stored value gives the defaults silently", () => {
    const l = log();
    expect(mergeStoredSettings(null, l).productType).toBe("K2");
    expect(l.error).not.toHaveBeenCalled();
  });
});

describe("store", () => {
  it("round-trips through the real localStorage under burn_config_v1", () => {
    localStorage.clear();
    const l = { error: vi.fn() };
    const s = { ...createDefaultSettings(), productType: "TVLK2", extra: [1] };
    expect(saveSettings(localStorage, s, l)).toBe(true);
    expect(JSON.parse(localStorage.getItem("burn_config_v1")!).productType).toBe("TVLK2");
    expect(loadSettings(localStorage, l)).toEqual(s);
  });

  it("a failing store is logged and does not throw", () => {
    const l = { error: vi.fn() };
    const broken = {
      getItem: () => {
        throw new Error("denied");
      },
      setItem: () => {
        throw new Error("quota");
      },
    };
    expect(saveSettings(broken, createDefaultSettings(), l)).toBe(false);
    expect(l.error).toHaveBeenCalledWith("Config save error for key burn_config_v1:", expect.any(Error));
    expect(loadSettings(broken, l).productType).toBe("K2");
  });
});
