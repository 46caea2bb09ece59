import { Alert, Card, Input, Table, Tag, Typography } from "antd";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useStationWork } from "../burn/useStationWork";
import { fpyText } from "../burn/YieldStrip";
import { getLineView, type LineRun, type LineStation, type LineView } from "../records/yield";
import logger from "../shell/logger";
import { LINE_REFRESH_MS, type LineState, nextState } from "./linePage";
import "./LinePage.css";

function shortTime(iso: string | null): string {
  return iso ? iso.replace("T", " ").slice(0, 19) : "—";
}

function StationsTable({
  stations,
  selected,
  onSelect,
  thisOnly,
}: {
  stations: LineStation[];
  selected: string;
  onSelect(station: string): void;
  thisOnly: boolean;
}) {
  const { t } = useTranslation();
  return (
    <Table<LineStation>
      data-testid="line-stations"
      size="small"
      rowKey="station"
      pagination={false}
      dataSource={stations}
      rowClassName={(row) => (row.station === selected ? "line-row-selected" : "")}
      onRow={(row) => ({ onClick: () => onSelect(row.station), "data-testid": `line-station-${row.station}` })}
      columns={[
        { title: t("line.page.station"), dataIndex: "station" },
        {
          title: t("line.page.online"),
          render: (_, row) =>
            thisOnly ? (
              <Tag>{t("line.page.thisStation")}</Tag>
            ) : row.online ? (
              <Tag color="green" data-testid="line-online">
                {t("line.page.isOnline")}
              </Tag>
            ) : (
              <Tag color="red" data-testid="line-offline">
                {t("line.page.isOffline")}
              </Tag>
            ),
        },
        {
          title: t("line.page.lastRecord"),
          render: (_, row) => (
            <span>
              {shortTime(row.last_finished_at ?? row.last_started_at)}
              {row.last_result && <span className="line-result"> · {row.last_result}</span>}
            </span>
          ),
        },
        { title: t("line.workOrder"), render: (_, row) => row.work_order ?? "—" },
        { title: t("line.yield.passed"), render: (_, row) => row.shift.passed },
        { title: t("line.yield.failed"), render: (_, row) => row.shift.failed },
        { title: t("line.yield.fpy"), render: (_, row) => fpyText(row.shift.fpy) },
        { title: t("line.page.waiting"), render: (_, row) => (row.waiting === null ? "—" : row.waiting) },
      ]}
    />
  );
}

function RunsList({ station, runs }: { station: string; runs: LineRun[] }) {
  const { t } = useTranslation();
  return (
    <Card size="small" title={t("line.page.runsOf", { station })} data-testid="line-runs">
      {runs.length === 0 && <Typography.Text type="secondary">{t("line.page.noRuns")}</Typography.Text>}
      {runs.map((run) => (
        <div key={run.run_id} className="line-run" data-testid="line-run">
          <span className="line-run-time">{shortTime(run.started_at)}</span>
          {run.retry && <Tag>{t("line.page.retry")}</Tag>}
          {run.work_order && <span className="line-run-order">{run.work_order}</span>}
          <span className="line-run-boards">
            {run.boards.map((b) => (
              <span key={b.board} className={`line-board line-board-${b.result}`} title={b.uid}>
                {b.board}:{b.board_serial || b.uid || "?"}
                {b.rework ? ` (${t("line.page.rework")})` : ""}
              </span>
            ))}
          </span>
        </div>
      ))}
    </Card>
  );
}

function Totals({ view }: { view: LineView }) {
  const { t } = useTranslation();
  const totals = view.work_order;
  if (!totals) return null;
  return (
    <div className="line-totals" data-testid="line-work-order-totals">
      <strong>
        {t("line.workOrder")} {totals.work_order}
      </strong>
      <span>{t("line.page.totals", { ...totals, fpy: fpyText(totals.fpy) })}</span>
    </div>
  );
}

/**
 * The line as the central database has it: one row per station seen in the last 24 hours,
 * its runs on a click, a work order's totals. Read again every 10 s while shown.
 */
export default function LinePage() {
  const { t } = useTranslation();
  const work = useStationWork();
  const [state, setState] = useState<LineState>({ kind: "loading" });
  const [workOrder, setWorkOrder] = useState(work.workOrder);
  const [filter, setFilter] = useState(work.workOrder);
  const [selected, setSelected] = useState("");
  const starts = work.shiftStarts.join(",");
  const seq = useRef(0);

  useEffect(() => {
    let live = true;
    const read = () => {
      const mine = ++seq.current;
      getLineView(starts.split(","), filter, selected)
        .then((view) => live && mine === seq.current && setState((s) => nextState(s, { view })))
        .catch((e) => {
          logger.error("Failed to read the line:", e);
          if (live && mine === seq.current) setState((s) => nextState(s, { error: String(e) }));
        });
    };
    read();
    const timer = setInterval(read, LINE_REFRESH_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [starts, filter, selected]);

  const view = state.kind === "line" || state.kind === "station" || state.kind === "unreachable" ? state.view : null;
  const shown = view?.stations ?? [];
  return (
    <div className="line-page" data-testid="line-page" data-state={state.kind}>
      <div className="line-head">
        <Typography.Title level={4}>{t("line.page.title")}</Typography.Title>
        <Input.Search
          data-testid="line-work-order-filter"
          className="line-filter"
          allowClear
          placeholder={t("line.page.filter")}
          value={workOrder}
          onChange={(e) => setWorkOrder(e.target.value)}
          onSearch={(value) => setFilter(value.trim())}
        />
      </div>
      {state.kind === "station" && (
        <Alert data-testid="line-no-central" type="info" showIcon message={t("line.page.noCentral")} />
      )}
      {state.kind === "unreachable" && (
        <Alert
          data-testid="line-unreachable"
          type="warning"
          showIcon
          message={t("line.page.unreachable")}
          description={state.error}
        />
      )}
      {state.kind === "failed" && (
        <Alert data-testid="line-failed" type="error" showIcon message={t("line.page.failed", { error: state.error })} />
      )}
      {view && (
        <div className="line-since" data-testid="line-since">
          {t("line.page.shiftSince", { since: shortTime(view.shift_since) })}
        </div>
      )}
      {view && <Totals view={view} />}
      {(state.kind !== "loading" || shown.length > 0) && (
        <StationsTable
          stations={shown}
          selected={selected}
          onSelect={(station) => setSelected((s) => (s === station ? "" : station))}
          thisOnly={state.kind !== "line"}
        />
      )}
      {state.kind === "line" && selected && state.view.runs && <RunsList station={selected} runs={state.view.runs} />}
    </div>
  );
}
