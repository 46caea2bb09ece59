import { Button, Col, Collapse, ConfigProvider, Form, InputNumber, Row, Select, Space } from "antd";
import { useCallback, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { useTranslation } from "react-i18next";
import FormLabelWithHelp from "../shell/FormLabelWithHelp";
import logger from "../shell/logger";
import { openDialog } from "../host";
import GuardStatus from "../recipes/GuardStatus";
import OperatorBanner from "../recipes/OperatorBanner";
import { operatorView, runModeOf, sameSettings, settingsUnderRecipe } from "../recipes/operatorView";
import SaveRecipeButton from "../recipes/SaveRecipeButton";
import { requiredBy } from "../recipes/policy";
import RequiredSwitch from "../recipes/RequiredSwitch";
import { useGuardState } from "../recipes/startGuard";
import { stationModeSnapshot, useStationMode } from "../recipes/stationMode";
import AdvancedPanel from "./AdvancedPanel";
import BoardAccordion, { type BoardPatch, type NetPlaceholders } from "./BoardAccordion";
import type { BurnPageApi } from "./extension";
import { usePartitionExtension } from "./partitions";
import { HandsFreeCountdown, HandsFreeSettingsRow } from "./HandsFreePanel";
import { handsFreeUnderRecipe, readHandsFreeSettings, saveHandsFreeSettings } from "./handsFreeSettings";
import ImageField from "./ImageField";
import ImageIdentityLine from "./ImageIdentityLine";
import { dialogOptionsFor, entriesFromDialog } from "./imageField";
import { syncBoardCount, updateBoard } from "./rules";
import type { ImageEntry } from "./settings";
import { isRetrying, watchRetrying } from "./retry";
import { InterruptedRunsNotice } from "./InterruptedRunsNotice";
import type { StartedBy } from "./runContext";
import { newBurnContext, startBurn } from "./startBurn";
import { useAppConfig } from "./useAppConfig";
import { useBurnModel, useSerialPorts } from "./useBurnModel";
import { useHandsFree } from "./useHandsFree";
import { useImageIdentity } from "./useImageIdentity";
import BoardSerialField from "./BoardSerialField";
import { askSerials } from "./scanSerials";
import { setSlotSerial, stationWork, updateStationWork } from "./stationWork";
import { useStationWork } from "./useStationWork";
import { useStationYield } from "./useStationYield";
import { serialStepFor, withWork, workOrderRequired, workUnderRecipe } from "./workContext";
import WorkOrderField from "./WorkOrderField";
import YieldStrip from "./YieldStrip";
import toast from "../shell/toast";
import { problemText } from "../progress/SerialPrompt";
import "./BurnPage.css";

/**
 * Performance mark set once, on the frame after the burn page's first one has been drawn
 * (two animation frames after it entered the document): the start benchmark's "burn page
 * drawn".
 */
export const BURN_PAGE_DRAWN = "quarn:burn-page-drawn";

function markFirstDrawn() {
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      if (performance.getEntriesByName(BURN_PAGE_DRAWN).length === 0) {
        performance.mark(BURN_PAGE_DRAWN);
      }
    }),
  );
}

/** "Start Burn" is enabled exactly when there are images and nothing is pending. */
function canStartBurn(imgFiles: readonly ImageEntry[], starting: boolean, browsing: boolean) {
  return imgFiles.length > 0 && !starting && !browsing;
}

export default function BurnPage() {
  const { t, i18n } = useTranslation();
  const { appConfigs, getProduct } = useAppConfig();
  const burn = useBurnModel(getProduct);
  const { model, update, applyConfigs, resetToDefaults, replaceSettings, getSettings, setExtension } = burn;
  // A locked station shows its recipe's settings, read-only but for the boards' slots when
  // the recipe allows; until the mode is known nothing is editable.
  const view = operatorView(useStationMode());
  const locked = view.kind !== "engineer";
  const slotsLocked = view.kind !== "engineer" && !(view.kind === "operator" && view.portsEditable);
  const required = requiredBy(view);
  const checking = useGuardState().state === "checking";
  const { settings, lists } = model;
  const { scannedPorts, scanning, scanPorts } = useSerialPorts();
  const [starting, setStarting] = useState(false);
  // A retry of failed boards runs like a start: the button waits for it too.
  const retrying = useSyncExternalStore(watchRetrying, isRetrying);
  const [browsing, setBrowsing] = useState(false);
  const work = useStationWork();
  const stationYield = useStationYield(work.workOrder, work.shiftStarts, starting || retrying);
  // The folder the run's -i names.
  const imageIdentity = useImageIdentity(settings.imgFiles[0]?.path ?? "");
  const [placeholders] = useState<NetPlaceholders>(() => ({
    netHost: t("burn.placeholder.netHost"),
    netBoard: t("burn.placeholder.netBoard"),
    netMask: t("burn.placeholder.netMask"),
    netGw: t("burn.placeholder.netGw"),
  }));

  const api: BurnPageApi = { settings, getSettings, update, getProduct };
  const extension = usePartitionExtension(api);
  setExtension(extension);

  useEffect(() => {
    if (appConfigs) applyConfigs(appConfigs);
  }, [appConfigs, applyConfigs]);

  useEffect(markFirstDrawn, []);

  // The recipe's settings replace the page's once per recipe and configuration: the rules
  // may still revise the record, and run_quarn refuses whatever differs from the recipe.
  const appliedRecipe = useRef("");
  useEffect(() => {
    if (view.kind !== "operator") {
      appliedRecipe.current = "";
      return;
    }
    const key = `${view.recipe.digest}:${appConfigs ? "configured" : ""}`;
    if (appliedRecipe.current === key) return;
    appliedRecipe.current = key;
    const wanted = settingsUnderRecipe(getSettings(), view.recipe);
    if (!sameSettings(wanted, getSettings())) replaceSettings(wanted);
  }, [view, appConfigs, getSettings, replaceSettings]);

  useEffect(() => {
    void scanPorts();
  }, [scanPorts]);

  const onBatchNum = (value: number | null) => {
    if (value === null || !Number.isFinite(value)) return;
    const n = Math.min(8, Math.max(1, Math.trunc(value)));
    const current = getSettings();
    update({ batchNum: n, boardConfigs: syncBoardCount(current.boardConfigs, n, scannedPorts) });
  };

  const onBoardChange = (index: number, patch: BoardPatch) => {
    update({ boardConfigs: updateBoard(getSettings().boardConfigs, index, patch) });
  };

  const browse = async () => {
    setBrowsing(true);
    try {
      const answer = await openDialog(dialogOptionsFor(getSettings().imageFileType));
      const entries = entriesFromDialog(answer);
      if (entries) update({ imgFiles: entries });
    } catch (e) {
      logger.error("文件选择错误:", e);
    } finally {
      setBrowsing(false);
    }
  };

  // Guards a second click that lands before the disabled button is drawn.
  const startingRef = useRef(false);
  const launch = useCallback((startedBy: StartedBy) => {
    if (startingRef.current || isRetrying()) return Promise.resolve();
    const settings = getSettings();
    // The run's context: who started it, and what the records say of it besides its arguments.
    const view = operatorView(stationModeSnapshot());
    const work = workUnderRecipe(stationWork(), view);
    if (workOrderRequired(view) && work.workOrder === "") {
      toast.error(t("line.workOrderRequired"), 4000);
      return Promise.resolve();
    }
    const run = {
      ...withWork({ ...newBurnContext(settings.batchNum), ...runModeOf(view) }, work),
      started_by: startedBy,
    };
    return startBurn(
      {
        settings,
        usb3Supported: lists.usb3Supported,
        locale: i18n.language,
        title: t("burn.burningProgress"),
        setStarting: (on) => {
          startingRef.current = on;
          setStarting(on);
        },
        beforeTool: serialStepFor(settings, work, {
          ask: askSerials,
          remember: (entries) => entries.forEach((e) => setSlotSerial(e.board, e.serial)),
          refuse: (checks) => {
            const refused = checks.boards.filter((b) => b.problem);
            toast.error(
              t("line.serials.refused", {
                slots: refused.map((b) => `${b.board} (${b.problem ? problemText(t, b.problem, b) : ""})`).join(", "),
              }),
              6000,
            );
          },
        }),
      },
      run,
    );
  }, [getSettings, lists.usb3Supported, i18n.language, t]);

  const [handsFreeSettings, setHandsFreeSettings] = useState(readHandsFreeSettings);
  const handsFreeRun = handsFreeUnderRecipe(handsFreeSettings, required.hands_free);
  const handsFree = useHandsFree({
    enabled: handsFreeRun.enabled,
    settleMs: handsFreeRun.settleMs,
    linkType: settings.linkType,
    boards: settings.boardConfigs,
    busy: !canStartBurn(settings.imgFiles, starting || retrying, browsing),
    start: () => launch("hands-free"),
  });
  const onStart = () => void handsFree.follow(() => launch("operator"));

  const onReset = () => {
    try {
      resetToDefaults();
    } catch {
      // Already logged by the reset itself.
    }
  };

  const label = (key: string, help: string) => (
    <FormLabelWithHelp label={t(key)} helpText={t(help)} />
  );

  const basic = (
    <>
      <Form.Item label={label("burn.productType", "burn.productTypeHelp")}>
        <Select
          data-testid="product-select"
          style={{ width: "50%" }}
          showSearch
          optionFilterProp="label"
          value={settings.productType}
          options={lists.productOptions}
          placeholder={t("burn.placeholder.product")}
          onChange={(v: string) => update({ productType: v })}
        />
      </Form.Item>
      <Row gutter={16}>
        <Col span={12}>
          <Form.Item label={label("burn.linkType", "burn.linkTypeHelp")}>
            <Select
              data-testid="link-select"
              value={settings.linkType}
              options={lists.linkTypeOptions}
              onChange={(v: string) => update({ linkType: v })}
            />
          </Form.Item>
        </Col>
        <Col span={12}>
          <Form.Item label={label("burn.downloadMode", "burn.downloadModeHelp")}>
            <Select
              data-testid="dlmode-select"
              value={settings.dlMode}
              options={lists.dlModeOptions}
              onChange={(v: string) => update({ dlMode: v })}
            />
          </Form.Item>
        </Col>
      </Row>
      <Row gutter={16}>
        <Col span={12}>
          <Form.Item label={label("burn.storageType", "burn.storageTypeHelp")}>
            <Select
              data-testid="storage-select"
              value={settings.storageType}
              options={lists.storageTypeOptions}
              onChange={(v: string) => update({ storageType: v })}
            />
          </Form.Item>
        </Col>
        <Col span={12}>
          <Form.Item label={label("burn.firmwareType", "burn.firmwareTypeHelp")}>
            <Select
              data-testid="firmware-select"
              value={settings.firmwareType}
              options={lists.firmwareTypeOptions}
              onChange={(v: string) => update({ firmwareType: v })}
            />
          </Form.Item>
        </Col>
      </Row>
      <Form.Item label={label("burn.imageFiles", "burn.imageFilesHelp")}>
        <ImageField
          imgFiles={settings.imgFiles}
          browsing={browsing}
          onChange={(entries) => update({ imgFiles: entries })}
          onBrowse={() => void browse()}
        />
        <ImageIdentityLine identity={imageIdentity} />
      </Form.Item>
      <Form.Item label={label("line.workOrder", "line.workOrderHelp")}>
        {/* The work order is the operator's, on a locked station too. */}
        <ConfigProvider componentDisabled={false}>
          <WorkOrderField value={work.workOrder} onChange={(workOrder) => updateStationWork({ workOrder })} />
        </ConfigProvider>
        {required.scan_serials && <RequiredSwitch label={t("recipes.scanSerials")} testId="scan-serials-required" />}
      </Form.Item>
      <Form.Item label={label("burn.batchNumber", "burn.batchNumberHelp")}>
        <div style={{ textAlign: "right" }}>
          <InputNumber
            data-testid="batch-input"
            min={1}
            max={8}
            step={1}
            precision={0}
            value={settings.batchNum}
            onChange={(v) => onBatchNum(typeof v === "number" ? v : null)}
          />
        </div>
      </Form.Item>
      <HandsFreeSettingsRow
        settings={handsFreeSettings}
        supported={handsFree.supported}
        required={required.hands_free}
        onChange={(next) => {
          setHandsFreeSettings(next);
          saveHandsFreeSettings(next);
        }}
      />
      <ConfigProvider componentDisabled={slotsLocked}>
        <BoardAccordion
          slotStates={handsFree.slots}
          boards={settings.boardConfigs}
          linkType={settings.linkType}
          scannedPorts={scannedPorts}
          scanning={scanning}
          onScan={() => void scanPorts()}
          onChange={onBoardChange}
          placeholders={placeholders}
          extra={(i) => (
            // A locked station's ports stay as the recipe says; the serials are always the operator's.
            <ConfigProvider componentDisabled={false}>
              <BoardSerialField
                slot={i + 1}
                value={work.serials[i + 1] ?? ""}
                onChange={(serial) => setSlotSerial(i + 1, serial)}
              />
            </ConfigProvider>
          )}
        />
      </ConfigProvider>
    </>
  );

  return (
    <div className="burn-page">
      <InterruptedRunsNotice />
      <OperatorBanner view={view} />
      <Form layout="vertical" component="div" className="burn-form" data-popup-area disabled={locked}>
        <Collapse
          className="burn-panels"
          activeKey={settings.activeConfigPanels}
          onChange={(keys) =>
            update({ activeConfigPanels: Array.isArray(keys) ? keys.map(String) : [String(keys)] })
          }
          items={[
            {
              key: "basic",
              label: <strong>{t("burn.basicConfig")}</strong>,
              children: basic,
            },
            {
              key: "advanced",
              label: <strong>{t("burn.advancedConfig")}</strong>,
              children: (
                <AdvancedPanel
                  settings={settings}
                  usb3Supported={lists.usb3Supported}
                  onToggle={(key, checked) => update({ [key]: checked })}
                  slots={extension.slots}
                />
              ),
            },
          ]}
        />
      </Form>
      <HandsFreeCountdown view={handsFree} />
      <div className="burn-bottom-bar">
        <GuardStatus />
        <YieldStrip counts={stationYield} />
        <Space>
          {!locked && (
            <Button data-testid="reset-button" onClick={onReset}>
              {t("burn.resetConfig")}
            </Button>
          )}
          {!locked && <SaveRecipeButton getSettings={getSettings} usb3Supported={lists.usb3Supported} />}
          <Button
            data-testid="start-button"
            type="primary"
            loading={checking}
            disabled={
              view.kind === "loading" ||
              view.kind === "broken" ||
              !canStartBurn(settings.imgFiles, starting || retrying, browsing)
            }
            onClick={onStart}
          >
            {checking ? t("recipes.guard.checkingShort") : t("burn.start")}
          </Button>
        </Space>
      </div>
    </div>
  );
}
