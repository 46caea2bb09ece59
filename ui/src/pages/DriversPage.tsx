import { useCallback, useEffect, useRef, useState } from "react";
import { Button, Space, Table, message } from "antd";
import type { ColumnsType } from "antd/es/table";
import { useTranslation } from "react-i18next";
import { invoke } from "../host";
import { Commands } from "../host/commands";
import { logger } from "../shell/logger";

export interface DriverRow {
  name: string;
  /** Installed version, the not-installed text of the scan's moment, or "" after an action. */
  currentVersion: string;
  installed: boolean;
  installing: boolean;
}

/** Message bar notifications of this page: top centre, 3 s, no close button, stacking. */
const MESSAGE_SECONDS = 3;

/** One row per driver of a `scan_drivers` answer, sorted by locale-aware name comparison. */
export function buildDriverRows(answer: unknown, notInstalledText: string): DriverRow[] {
  const entries =
    answer !== null && typeof answer === "object" && !Array.isArray(answer)
      ? Object.entries(answer as Record<string, unknown>)
      : [];
  return entries
    .map(([name, value]) => {
      const version = typeof value === "string" ? value : "";
      return {
        name,
        currentVersion: version === "" ? notInstalledText : version,
        installed: version !== "",
        installing: false,
      };
    })
    .sort((a, b) => a.name.localeCompare(b.name));
}

function patchRow(rows: DriverRow[], name: string, patch: Partial<DriverRow>): DriverRow[] {
  return rows.map((row) => (row.name === name ? { ...row, ...patch } : row));
}

export default function DriversPage() {
  const { t } = useTranslation();
  const [rows, setRows] = useState<DriverRow[]>([]);
  const [scanning, setScanning] = useState(false);
  const [messageApi, contextHolder] = message.useMessage({ top: 8 });
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const scan = useCallback(async () => {
    setScanning(true);
    try {
      const answer = await invoke(Commands.scanDrivers);
      logger.debug("Driver scan result:", answer);
      if (!mounted.current) return;
      setRows(buildDriverRows(answer, t("drivers.notInstalled")));
      void messageApi.success(t("drivers.scanSuccess"), MESSAGE_SECONDS);
    } catch (e) {
      // Previous rows stay; the failure goes to the console only.
      logger.error("Scan drivers failed:", e);
    } finally {
      if (mounted.current) setScanning(false);
    }
  }, [t, messageApi]);

  useEffect(() => {
    void scan();
    // Scan once per visit of the page.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const install = async (name: string) => {
    setRows((r) => patchRow(r, name, { installing: true }));
    try {
      await invoke(Commands.installDriver, { driverName: name });
      if (!mounted.current) return;
      setRows((r) => patchRow(r, name, { currentVersion: "", installed: true }));
      void messageApi.success(t("drivers.installSuccess", { name }), MESSAGE_SECONDS);
    } catch (e) {
      logger.error("Install driver failed:", e);
      if (mounted.current) void messageApi.error(t("drivers.installFailed"), MESSAGE_SECONDS);
    } finally {
      if (mounted.current) setRows((r) => patchRow(r, name, { installing: false }));
    }
  };

  // No busy state: a second click sends a second request.
  const uninstall = async (name: string) => {
    try {
      await invoke(Commands.uninstallDriver, { driverName: name });
      if (!mounted.current) return;
      setRows((r) => patchRow(r, name, { currentVersion: "", installed: false }));
      void messageApi.success(t("drivers.unInstallSuccess"), MESSAGE_SECONDS);
    } catch (e) {
      logger.error("Uninstall driver failed:", e);
      if (mounted.current) void messageApi.error(t("drivers.unInstallFailed"), MESSAGE_SECONDS);
    } finally {
      if (mounted.current) setRows((r) => patchRow(r, name, { installing: false }));
    }
  };

  const columns: ColumnsType<DriverRow> = [
    { title: t("drivers.driverName"), dataIndex: "name", key: "name", minWidth: 120 },
    {
      title: t("drivers.currentVersion"),
      dataIndex: "currentVersion",
      key: "currentVersion",
      minWidth: 120,
    },
    {
      title: t("drivers.actions"),
      key: "actions",
      align: "right",
      render: (_, row) =>
        row.installed ? (
          <Space>
            <Button size="small" color="green" variant="solid" disabled>
              {t("drivers.installed")}
            </Button>
            <Button size="small" danger onClick={() => void uninstall(row.name)}>
              {t("drivers.uninstall")}
            </Button>
          </Space>
        ) : (
          <Button
            size="small"
            type="primary"
            loading={row.installing}
            onClick={() => void install(row.name)}
          >
            {t("drivers.install")}
          </Button>
        ),
    },
  ];

  return (
    <div data-testid="drivers-page">
      {contextHolder}
      <Table<DriverRow>
        rowKey="name"
        columns={columns}
        dataSource={rows}
        loading={scanning}
        pagination={false}
      />
      <div style={{ display: "flex", justifyContent: "center", marginTop: 16 }}>
        <Button type="primary" loading={scanning} onClick={() => void scan()}>
          {t("drivers.scanDrivers")}
        </Button>
      </div>
    </div>
  );
}
