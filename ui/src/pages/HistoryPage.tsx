import { Alert, Button, Card, Form, Input, Space, Table, Tag, Tooltip, Typography } from "antd";
import type { InputRef } from "antd";
import type { ColumnsType } from "antd/es/table";
import { type ReactNode, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import logger from "../shell/logger";
import {
  type BoardRecord,
  type BoardRecords,
  findBoardRecords,
  listRecentRuns,
  type RecentRun,
} from "../records/api";
import { dateTimeText, shortDigest } from "../records/format";
import "./HistoryPage.css";

/** How many of the station's last runs the page lists. */
export const RECENT_RUNS_LIMIT = 20;

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));

type Lookup =
  | { state: "idle" }
  | { state: "busy"; uid: string }
  | { state: "done"; uid: string; answer: BoardRecords }
  | { state: "failed"; uid: string; error: string };

/** A digest shown short, the whole of it (and what it belongs to) on hover. */
function Digest({ digest, detail }: { digest: unknown; detail?: unknown }) {
  if (typeof digest !== "string" || digest === "") return null;
  const title = typeof detail === "string" && detail !== "" ? `${detail}\n${digest}` : digest;
  return (
    <Tooltip title={<span style={{ whiteSpace: "pre-wrap" }}>{title}</span>}>
      <Typography.Text code>{shortDigest(digest)}</Typography.Text>
    </Tooltip>
  );
}

/**
 * A station time that wraps between its date and its clock reading (and before what
 * follows it), nowhere else, so a narrow column shows it on tidy lines.
 */
function StationTime({ iso, children }: { iso: string | null | undefined; children?: ReactNode }) {
  const [date, clock] = dateTimeText(iso).split(" ");
  return (
    <span className="history-time">
      <span>{date}</span>
      {clock !== undefined && " "}
      {clock !== undefined && <span>{clock}</span>}
      {children && " "}
      {children}
    </span>
  );
}

/** A text cut to what its column has left (class history-cut), the whole of it on hover. */
function Truncated({ text }: { text: unknown }) {
  const whole = text === null || text === undefined ? "" : String(text);
  return (
    <Tooltip title={whole} placement="topLeft">
      <span>{whole}</span>
    </Tooltip>
  );
}

// The names share what the other columns leave (HistoryPage.css: the tables fit their cards).
const cut = { className: "history-cut", render: (text: unknown) => <Truncated text={text} /> };

function ResultTag({ result }: { result: unknown }) {
  const { t } = useTranslation();
  const colour = result === "success" ? "success" : result === "failed" ? "error" : "default";
  const known = result === "success" || result === "failed" || result === "unfinished";
  return <Tag color={colour}>{known ? t(`history.result.${result}`) : String(result ?? "")}</Tag>;
}

/**
 * The board records of one UID (a barcode scanner types it and presses Enter) and the
 * station's last runs.
 */
export default function HistoryPage() {
  const { t } = useTranslation();
  const [uid, setUid] = useState("");
  const [lookup, setLookup] = useState<Lookup>({ state: "idle" });
  const [runs, setRuns] = useState<RecentRun[] | null>(null);
  const [runsError, setRunsError] = useState<string | null>(null);
  const [runsLoading, setRunsLoading] = useState(false);
  // Only the latest lookup's answer is shown: a scanner may send the next UID early.
  const lookupSeq = useRef(0);
  const live = useRef(true);
  const uidInput = useRef<InputRef>(null);

  const loadRuns = useCallback(() => {
    setRunsLoading(true);
    listRecentRuns(RECENT_RUNS_LIMIT)
      .then((answer) => {
        if (!live.current) return;
        setRuns(Array.isArray(answer) ? answer : []);
        setRunsError(null);
      })
      .catch((e) => {
        logger.error("Failed to list the recent runs:", e);
        if (live.current) setRunsError(errorText(e));
      })
      .finally(() => live.current && setRunsLoading(false));
  }, []);

  useEffect(() => {
    live.current = true;
    loadRuns();
    return () => {
      live.current = false;
    };
  }, [loadRuns]);

  const search = (text: string) => {
    const wanted = text.trim();
    if (wanted === "") return;
    const seq = ++lookupSeq.current;
    setLookup({ state: "busy", uid: wanted });
    findBoardRecords(wanted)
      .then((answer) => {
        if (!live.current || seq !== lookupSeq.current) return;
        if (answer.central_error) logger.warning("Central records did not answer:", answer.central_error);
        setLookup({ state: "done", uid: wanted, answer });
      })
      .catch((e) => {
        logger.error("Failed to look up board records:", e);
        if (live.current && seq === lookupSeq.current) setLookup({ state: "failed", uid: wanted, error: errorText(e) });
      });
    // The next scan replaces the text instead of adding to it.
    uidInput.current?.select();
  };

  const recordColumns: ColumnsType<BoardRecord> = [
    {
      title: t("history.columns.time"),
      key: "time",
      className: "history-narrow",
      render: (_, r) => <StationTime iso={(r.finished_at ?? r.started_at) as string | null | undefined} />,
    },
    { title: t("history.columns.station"), dataIndex: "station", key: "station", ...cut },
    { title: t("history.columns.board"), dataIndex: "board", key: "board", className: "history-narrow history-line" },
    { title: t("history.columns.result"), key: "result", className: "history-narrow history-line", render: (_, r) => <ResultTag result={r.result} /> },
    {
      title: t("history.columns.image"),
      key: "image",
      className: "history-narrow",
      render: (_, r) => <Digest digest={r.image_digest} detail={r.image_dir} />,
    },
    {
      title: t("history.columns.tool"),
      key: "tool",
      className: "history-narrow",
      // The version, when there is one, goes under the digest.
      render: (_, r) => (
        <Space size={[4, 0]} wrap>
          <Digest digest={r.tool_sha256} />
          {typeof r.tool_version === "string" && r.tool_version !== "" && (
            <Typography.Text type="secondary">{r.tool_version}</Typography.Text>
          )}
        </Space>
      ),
    },
  ];

  const runColumns: ColumnsType<RecentRun> = [
    {
      title: t("history.columns.time"),
      key: "time",
      className: "history-narrow",
      render: (_, r) => (
        <StationTime iso={r.started_at}>{r.retry_of && <Tag className="history-retry">{t("history.retry")}</Tag>}</StationTime>
      ),
    },
    { title: t("history.columns.station"), dataIndex: "station", key: "station", ...cut },
    { title: t("history.columns.product"), dataIndex: "product", key: "product", ...cut },
    { title: t("history.columns.image"), key: "image", className: "history-narrow", render: (_, r) => <Digest digest={r.image_digest} /> },
    ...(["boards", "succeeded", "failed", "unfinished"] as const).map((key) => ({
      title: t(`history.columns.${key}`),
      dataIndex: key,
      key,
      className: "history-narrow history-line history-count",
    })),
  ];

  let found: ReactNode = null;
  if (lookup.state === "failed") {
    found = <Alert type="error" showIcon message={t("history.lookupFailed", { error: lookup.error })} data-testid="history-lookup-error" />;
  } else if (lookup.state === "busy" || lookup.state === "done") {
    const answer = lookup.state === "done" ? lookup.answer : null;
    const records = answer?.records ?? [];
    found = (
      <>
        {answer && (
          <div className="history-source" data-testid="history-source" data-source={answer.source}>
            <Typography.Text>
              {t(answer.source === "central" ? "history.fromCentral" : "history.fromStation", { n: records.length })}
            </Typography.Text>
            {answer.central_error && (
              <Typography.Text type="warning" data-testid="history-central-error">
                {t("history.centralUnreachable", { error: answer.central_error })}
              </Typography.Text>
            )}
          </div>
        )}
        <Table<BoardRecord>
          data-testid="history-records"
          size="small"
          rowKey="record_id"
          loading={lookup.state === "busy"}
          columns={recordColumns}
          dataSource={records}
          pagination={false}
          locale={{ emptyText: t("history.noRecords", { uid: lookup.uid }) }}
        />
      </>
    );
  }

  return (
    <div className="history-page" data-testid="history-page">
      <Card className="history-card">
        <Form layout="vertical" component="div">
          <Form.Item label={t("history.uid")}>
            <Space.Compact style={{ width: "100%" }}>
              <Input
                data-testid="history-uid"
                ref={uidInput}
                autoFocus
                allowClear
                value={uid}
                placeholder={t("history.uidPlaceholder")}
                onChange={(e) => setUid(e.target.value)}
                onPressEnter={() => search(uid)}
              />
              <Button type="primary" data-testid="history-search" onClick={() => search(uid)}>
                {t("history.search")}
              </Button>
            </Space.Compact>
          </Form.Item>
        </Form>
        {found}
      </Card>
      <Card
        className="history-card"
        title={t("history.recentRuns")}
        extra={
          <Button size="small" onClick={loadRuns} loading={runsLoading} data-testid="history-runs-refresh">
            {t("common.refresh")}
          </Button>
        }
      >
        {runsError && <Alert type="error" showIcon message={t("history.runsFailed", { error: runsError })} />}
        <Table<RecentRun>
          data-testid="history-runs"
          size="small"
          rowKey="run_id"
          loading={runsLoading && runs === null}
          columns={runColumns}
          dataSource={runs ?? []}
          pagination={false}
        />
      </Card>
    </div>
  );
}
