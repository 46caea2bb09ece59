import { Alert, Button, Card, Descriptions, Input, Modal, Space, Table, Tag, Typography } from "antd";
import type { ColumnsType } from "antd/es/table";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { invoke, openDialog, saveDialog } from "../host";
import { Commands } from "../host/commands";
import logger from "../shell/logger";
import toast from "../shell/toast";
import { POLICY_MEMBERS, type PublishedRecipe, type Recipe, type RecipeDifference, type RecipeEntry } from "./api";
import { shortDigest } from "./operatorView";
import { POLICY_LABELS, policyOf } from "./policy";
import { refreshStationMode, useStationMode } from "./stationMode";
import "./RecipesPage.css";

const errorText = (e: unknown) => (e instanceof Error ? e.message : String(e));
const RECIPE_FILES = [{ name: "Recipe", extensions: ["json"] }];
const KEY_FILES = [{ name: "Key", extensions: ["key"] }];

/** A value of a recipe as plain text: never markup, whatever it holds. */
export function valueText(value: unknown): string {
  if (value === undefined || value === null) return "—";
  return typeof value === "string" ? value : JSON.stringify(value);
}

/** A file name for an exported recipe: its name with what a file system refuses replaced. */
export function exportFileName(name: string, version: number): string {
  const safe =
    Array.from(name, (c) => (c < " " || '\\/:*?"<>|'.includes(c) ? "_" : c))
      .join("")
      .trim() || "recipe";
  return `${safe}-v${version}.recipe.json`;
}

type Key = { name: string; version: number };
const keyOf = (r: Key) => `${r.version}\u0000${r.name}`;
// What a command is given of a listed recipe: its name and version, nothing else.
const only = (r: Key): Key => ({ name: r.name, version: r.version });

export default function RecipesPage() {
  const { t } = useTranslation();
  const mode = useStationMode();
  const [recipes, setRecipes] = useState<RecipeEntry[]>([]);
  const [selected, setSelected] = useState<string[]>([]);
  const [opened, setOpened] = useState<Recipe | null>(null);
  const [differences, setDifferences] = useState<{ a: Key; b: Key; rows: RecipeDifference[] } | null>(null);
  const [locking, setLocking] = useState<Key | null>(null);
  const [password, setPassword] = useState("");
  const [confirm, setConfirm] = useState("");
  const [published, setPublished] = useState<PublishedRecipe[] | null>(null);
  const [lineKey, setLineKey] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const reload = useCallback(async () => {
    try {
      setRecipes(await invoke(Commands.listRecipes));
    } catch (e) {
      logger.error("Failed to list the recipes:", e);
      toast.error(t("recipes.failed", { error: errorText(e) }));
    }
  }, [t]);

  useEffect(() => {
    void reload();
  }, [reload]);

  // One way every action reports: a success text, or the backend's error.
  const act = async (action: () => Promise<unknown>, done?: string) => {
    setBusy(true);
    try {
      await action();
      if (done) toast.success(done);
    } catch (e) {
      logger.error("Recipe action failed:", e);
      toast.error(t("recipes.failed", { error: errorText(e) }));
    } finally {
      setBusy(false);
    }
  };

  const open = (r: Key) => act(async () => setOpened(await invoke(Commands.getRecipe, only(r))));
  const exportOne = (r: Key) =>
    act(async () => {
      const path = await saveDialog({ suggestedName: exportFileName(r.name, r.version), filters: RECIPE_FILES });
      if (path === null) return;
      await invoke(Commands.exportRecipe, { ...only(r), path });
      toast.success(t("recipes.exported", { path }));
    });
  const importOne = () =>
    act(async () => {
      const chosen = await openDialog({ filters: RECIPE_FILES });
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      const added = await invoke(Commands.importRecipe, { path });
      toast.success(t("recipes.imported", { name: added.name, version: added.version }));
      await reload();
    });
  const remove = (r: Key) =>
    Modal.confirm({
      title: t("recipes.deleteConfirm", { name: r.name, version: r.version }),
      okText: t("recipes.delete"),
      cancelText: t("common.cancel"),
      onOk: () =>
        act(async () => {
          await invoke(Commands.deleteRecipe, only(r));
          setSelected((s) => s.filter((k) => k !== keyOf(r)));
          await reload();
        }),
    });
  const publish = (r: Key) =>
    act(() => invoke(Commands.publishRecipe, only(r)), t("recipes.published", { name: r.name, version: r.version }));
  const sign = (r: Key) =>
    act(async () => {
      const chosen = await openDialog({ filters: KEY_FILES });
      const keyFile = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!keyFile) return;
      await invoke(Commands.signRecipe, { ...only(r), keyFile });
      toast.success(t("recipes.signedDone", { name: r.name, version: r.version }));
      await reload();
    });
  const compare = () =>
    act(async () => {
      const [a, b] = selected
        .map((k) => recipes.find((r) => keyOf(r) === k))
        .filter((r): r is RecipeEntry => r !== undefined)
        .sort((x, y) => (x.name === y.name ? x.version - y.version : x.name < y.name ? -1 : 1));
      if (!a || !b) return;
      const rows = await invoke(Commands.compareRecipes, {
        name: a.name,
        version: a.version,
        otherName: b.name,
        otherVersion: b.version,
      });
      setDifferences({ a, b, rows });
    });
  const lock = () =>
    act(async () => {
      if (!locking) return;
      await invoke(Commands.lockStation, { ...only(locking), ...(password !== "" ? { password } : {}) });
      setLocking(null);
      setPassword("");
      setConfirm("");
      await refreshStationMode();
    });
  const listPublished = () => act(async () => setPublished(await invoke(Commands.listPublishedRecipes)));
  const choose = (r: Key) =>
    act(async () => {
      await invoke(Commands.fetchPublishedRecipe, only(r));
      await reload();
    }, t("recipes.chosen", { name: r.name, version: r.version }));
  const saveLineKey = () =>
    act(async () => {
      await invoke(Commands.setLinePublicKey, { key: lineKey ?? "" });
      setLineKey(null);
      await refreshStationMode();
    }, t("recipes.lineKey.saved"));
  const makeKey = () =>
    act(async () => {
      const keyFile = await saveDialog({ suggestedName: "line-signing.key", filters: KEY_FILES });
      if (keyFile === null) return;
      const publicKey = await invoke(Commands.makeLineKey, { keyFile });
      setLineKey(publicKey);
      toast.success(t("recipes.lineKey.made", { path: keyFile }));
    });

  const station = mode.loaded ? mode.state : null;
  const needsPassword = station !== null && !station.has_password;
  const keyShown = lineKey ?? station?.line_public_key.value ?? "";

  const columns: ColumnsType<RecipeEntry> = [
    { title: t("recipes.name"), dataIndex: "name", render: (v: string) => <span className="recipes-cut">{v}</span> },
    { title: t("recipes.version"), dataIndex: "version", width: 70 },
    { title: t("recipes.author"), dataIndex: "author", render: (v: string) => <span className="recipes-cut">{v}</span> },
    {
      title: t("recipes.digest"),
      dataIndex: "digest",
      render: (v: string, r) => (
        <Space size={4}>
          <Typography.Text code>{shortDigest(v)}</Typography.Text>
          {r.signed && <Tag color="green">{t("recipes.signed")}</Tag>}
        </Space>
      ),
    },
    {
      title: "",
      key: "actions",
      render: (_, r) => (
        <Space size={2} wrap>
          <Button size="small" type="link" data-testid="recipe-open" onClick={() => void open(r)}>
            {t("recipes.open")}
          </Button>
          <Button size="small" type="link" data-testid="recipe-lock" onClick={() => setLocking(r)}>
            {t("recipes.lock")}
          </Button>
          <Button size="small" type="link" onClick={() => void exportOne(r)}>
            {t("recipes.export")}
          </Button>
          <Button size="small" type="link" data-testid="recipe-publish" onClick={() => void publish(r)}>
            {t("recipes.publish")}
          </Button>
          <Button size="small" type="link" onClick={() => void sign(r)}>
            {t("recipes.sign")}
          </Button>
          <Button size="small" type="link" danger onClick={() => remove(r)}>
            {t("recipes.delete")}
          </Button>
        </Space>
      ),
    },
  ];

  return (
    <div className="recipes-page" data-testid="recipes-page">
      <Card
        title={t("recipes.title")}
        extra={
          <Space>
            <Button disabled={selected.length !== 2} data-testid="recipes-compare" onClick={() => void compare()}>
              {t("recipes.compare")}
            </Button>
            <Button data-testid="recipes-import" onClick={() => void importOne()}>
              {t("recipes.import")}
            </Button>
          </Space>
        }
      >
        <Table<RecipeEntry>
          size="small"
          rowKey={keyOf}
          loading={busy}
          dataSource={recipes}
          columns={columns}
          pagination={false}
          rowSelection={{
            selectedRowKeys: selected,
            onChange: (keys) => setSelected(keys.map(String).slice(-2)),
          }}
          locale={{ emptyText: t("recipes.none") }}
        />
      </Card>

      <Card
        title={t("recipes.line")}
        extra={
          <Button data-testid="recipes-published" onClick={() => void listPublished()}>
            {t("recipes.listPublished")}
          </Button>
        }
      >
        {published && (
          <Table<PublishedRecipe>
            size="small"
            rowKey={keyOf}
            dataSource={published}
            pagination={false}
            locale={{ emptyText: t("recipes.none") }}
            columns={[
              { title: t("recipes.name"), dataIndex: "name" },
              { title: t("recipes.version"), dataIndex: "version", width: 70 },
              { title: t("recipes.station"), dataIndex: "station" },
              {
                title: t("recipes.digest"),
                dataIndex: "digest",
                render: (v: string) => <Typography.Text code>{shortDigest(v)}</Typography.Text>,
              },
              {
                title: "",
                key: "choose",
                render: (_, r) => (
                  <Button size="small" type="link" data-testid="recipe-choose" onClick={() => void choose(r)}>
                    {t("recipes.choose")}
                  </Button>
                ),
              },
            ]}
          />
        )}
        <div className="recipes-line-key">
          <Typography.Text strong>{t("recipes.lineKey.title")}</Typography.Text>
          <Space.Compact style={{ width: "100%" }}>
            <Input
              data-testid="line-key"
              value={keyShown}
              disabled={station?.line_public_key.from_system ?? true}
              placeholder={t("recipes.lineKey.placeholder")}
              onChange={(e) => setLineKey(e.target.value)}
            />
            <Button disabled={lineKey === null} onClick={() => void saveLineKey()}>
              {t("recipes.save")}
            </Button>
          </Space.Compact>
          {station?.line_public_key.from_system && <Tag>{t("recipes.fromSystem")}</Tag>}
          <Button size="small" type="link" onClick={() => void makeKey()}>
            {t("recipes.lineKey.make")}
          </Button>
        </div>
      </Card>

      <Modal
        open={opened !== null}
        width={720}
        title={opened ? `${opened.name} · ${t("recipes.versionShort", { version: opened.version })}` : ""}
        footer={null}
        onCancel={() => setOpened(null)}
      >
        {opened && (
          <div data-testid="recipe-details">
            <Descriptions size="small" column={1} bordered>
              <Descriptions.Item label={t("recipes.author")}>{opened.author}</Descriptions.Item>
              <Descriptions.Item label={t("recipes.created")}>{opened.created_at}</Descriptions.Item>
              <Descriptions.Item label={t("recipes.appVersion")}>{opened.app_version}</Descriptions.Item>
              <Descriptions.Item label={t("recipes.digest")}>{opened.digest}</Descriptions.Item>
              <Descriptions.Item label={t("recipes.image")}>
                {t("recipes.imageLine", {
                  digest: shortDigest(opened.image.digest),
                  files: opened.image.file_count,
                  bytes: opened.image.total_bytes,
                })}
              </Descriptions.Item>
              <Descriptions.Item label={t("recipes.tool")}>{shortDigest(opened.tool.sha256)}</Descriptions.Item>
              {POLICY_MEMBERS.map((member) => (
                <Descriptions.Item key={member} label={t(POLICY_LABELS[member])}>
                  <span data-testid={`recipe-details-${member}`}>
                    {policyOf(opened)[member] ? t("recipes.yes") : t("recipes.no")}
                  </span>
                </Descriptions.Item>
              ))}
            </Descriptions>
            <pre className="recipes-settings">{JSON.stringify(opened.settings, null, 2)}</pre>
          </div>
        )}
      </Modal>

      <Modal
        open={differences !== null}
        width={720}
        title={
          differences
            ? t("recipes.compareTitle", {
                a: `${differences.a.name} v${differences.a.version}`,
                b: `${differences.b.name} v${differences.b.version}`,
              })
            : ""
        }
        footer={null}
        onCancel={() => setDifferences(null)}
      >
        {differences && (
          <Table<RecipeDifference>
            data-testid="recipe-differences"
            size="small"
            rowKey="path"
            pagination={false}
            dataSource={differences.rows}
            locale={{ emptyText: t("recipes.noDifferences") }}
            columns={[
              { title: t("recipes.field"), dataIndex: "path" },
              { title: differences.a.name + " v" + differences.a.version, dataIndex: "before", render: valueText },
              { title: differences.b.name + " v" + differences.b.version, dataIndex: "after", render: valueText },
            ]}
          />
        )}
      </Modal>

      <Modal
        open={locking !== null}
        title={locking ? t("recipes.lockTitle", { name: locking.name, version: locking.version }) : ""}
        okText={t("recipes.lock")}
        cancelText={t("common.cancel")}
        okButtonProps={{
          disabled: needsPassword && (password === "" || password !== confirm),
          loading: busy,
          "data-testid": "lock-ok",
        }}
        onOk={() => void lock()}
        onCancel={() => setLocking(null)}
      >
        <p>{t("recipes.lockExplained")}</p>
        {needsPassword && (
          <Space direction="vertical" style={{ width: "100%" }}>
            <Alert type="info" message={t("recipes.firstLock")} />
            <Input.Password
              data-testid="lock-password"
              value={password}
              placeholder={t("recipes.unlock.password")}
              onChange={(e) => setPassword(e.target.value)}
            />
            <Input.Password
              data-testid="lock-password-again"
              value={confirm}
              placeholder={t("recipes.passwordAgain")}
              onChange={(e) => setConfirm(e.target.value)}
            />
          </Space>
        )}
      </Modal>
    </div>
  );
}
