// A locked station's mode as the backend answers it, for the interface tests.

import { createDefaultSettings } from "../burn/settings";
import type { Recipe, StationMode } from "./api";
import { ENGINEER_MODE } from "./stationMode";

export function testRecipe(patch: Partial<Recipe> = {}): Recipe {
  const settings = {
    ...createDefaultSettings(),
    productType: "TVLM300",
    linkType: "serial_usb",
    dlMode: "xmodem_fastboot",
    imgFiles: [{ path: "/line/images/k2-2027.01" }],
    batchNum: 2,
  };
  settings.boardConfigs = [0, 1].map((i) => ({
    id: `board-${i}`,
    status: "idle",
    serial: { port: `/dev/ttyUSB${i}`, baudrate: 115200 },
    network: { net_host_ip: "10.0.0.1", net_board_ip: `10.0.0.${10 + i}`, net_mask: "255.0.0.0", net_gw: "10.0.0.254" },
  }));
  return {
    format: "quarn-gui recipe",
    format_version: 1,
    name: "K2 <b>line</b> 7",
    version: 3,
    author: "Li Wei",
    created_at: "2027-01-04T23:30:00.000+08:00",
    app_version: "1.2.0",
    settings,
    policy: { allow_port_changes: true },
    image: { digest: "ab12cd34ef56" + "0".repeat(52), file_count: 2, total_bytes: 100010, manifest: [] },
    tool: { sha256: "9f8e7d6c5b4a" + "1".repeat(52) },
    digest: "d1".repeat(32),
    ...patch,
  };
}

export function operatorMode(recipe: Recipe | null = testRecipe(), patch: Partial<StationMode> = {}): StationMode {
  return { ...ENGINEER_MODE, mode: "operator", recipe, has_password: true, ...patch };
}
