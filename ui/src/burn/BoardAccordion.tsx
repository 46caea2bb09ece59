import { LoadingOutlined } from "@ant-design/icons";
import { AutoComplete, Button, Col, Collapse, Form, Input, Row, Select, Tag } from "antd";
import { type ReactNode, useState } from "react";
import { useTranslation } from "react-i18next";
import type { SlotState } from "./handsFree";
import { BAUDRATE_OPTIONS } from "./options";
import type { BoardConfig } from "./settings";

export interface NetPlaceholders {
  netHost: string;
  netBoard: string;
  netMask: string;
  netGw: string;
}

export interface BoardPatch {
  serial?: Partial<BoardConfig["serial"]>;
  network?: Partial<BoardConfig["network"]>;
}

export interface BoardAccordionProps {
  boards: BoardConfig[];
  linkType: string;
  scannedPorts: string[];
  scanning: boolean;
  onScan(): void;
  onChange(index: number, patch: BoardPatch): void;
  /** Taken once when the page is created; they keep that language. */
  placeholders: NetPlaceholders;
  /** Each slot's hands-free state, while hands-free mode follows the boards. */
  slotStates?: readonly SlotState[] | null;
  /** More fields of board `index`'s row (its serial). */
  extra?: (index: number) => ReactNode;
}

const SLOT_COLOURS: Record<SlotState, string> = {
  empty: "default",
  ready: "blue",
  flashing: "processing",
  done: "success",
  failed: "error",
};

const panelKey = (i: number) => `board-${i}`;

/**
 * Opening a closed panel closes the others; closing the open one closes it.
 * Panels that were closed come back open whenever the board list or a board
 * field changes.
 */
export function nextOpenPanels(current: readonly string[], requested: readonly string[]): string[] {
  const opened = requested.filter((k) => !current.includes(k));
  return opened.length > 0 ? [opened[opened.length - 1]] : [...requested];
}

export default function BoardAccordion(props: BoardAccordionProps) {
  const { boards, linkType, scannedPorts, scanning, onScan, onChange, placeholders, slotStates, extra } = props;
  const { t } = useTranslation();
  const allOpen = boards.map((_, i) => panelKey(i));
  // Open keys belong to one board list; any other list (a change) shows all open.
  const [state, setState] = useState({ boards, open: allOpen });
  const open = state.boards === boards ? state.open : allOpen;

  const serial = linkType.includes("serial");
  const ethernet = linkType.includes("ethernet");
  const portOptions = scannedPorts.map((p) => ({ value: p, label: p }));

  const items = boards.map((board, i) => ({
    key: panelKey(i),
    label: (
      <>
        {`${t("burn.board")} ${i + 1}`}
        {slotStates?.[i] && (
          <Tag
            className="burn-slot-state"
            data-testid={`slot-state-${i + 1}`}
            data-state={slotStates[i]}
            color={SLOT_COLOURS[slotStates[i]]}
          >
            {t(`handsFree.slot.${slotStates[i]}`)}
          </Tag>
        )}
      </>
    ),
    children: (
      <div data-testid={`board-${i + 1}`}>
        {serial && (
          <>
            <Form.Item label={t("burn.serialPort")}>
              <Row gutter={8}>
                <Col span={20}>
                  <AutoComplete
                    value={board.serial.port}
                    options={portOptions}
                    filterOption={(input, option) =>
                      String(option?.value ?? "")
                        .toLowerCase()
                        .includes(input.toLowerCase())
                    }
                    onChange={(v) => onChange(i, { serial: { port: String(v ?? "") } })}
                    style={{ width: "100%" }}
                  >
                    <Input
                      data-testid={`serial-port-${i + 1}`}
                      placeholder={
                        scanning ? t("burn.serial.scanning") : t("burn.serial.selectPort")
                      }
                      suffix={scanning ? <LoadingOutlined /> : <span />}
                    />
                  </AutoComplete>
                </Col>
                <Col span={4}>
                  <Button block loading={scanning} onClick={onScan}>
                    {t("common.refresh")}
                  </Button>
                </Col>
              </Row>
            </Form.Item>
            <Form.Item label={t("burn.baudrate")}>
              <Select
                data-testid={`baudrate-${i + 1}`}
                value={board.serial.baudrate}
                options={BAUDRATE_OPTIONS}
                onChange={(v: number) => onChange(i, { serial: { baudrate: v } })}
              />
            </Form.Item>
          </>
        )}
        {ethernet && (
          <>
            {(
              [
                ["net_host_ip", "burn.netHost", placeholders.netHost],
                ["net_board_ip", "burn.netBoard", placeholders.netBoard],
                ["net_mask", "burn.netMask", placeholders.netMask],
                ["net_gw", "burn.netGw", placeholders.netGw],
              ] as const
            ).map(([field, label, placeholder]) => (
              <Form.Item key={field} label={t(label)}>
                <Input
                  data-testid={`${field}-${i + 1}`}
                  value={board.network[field]}
                  placeholder={placeholder}
                  onChange={(e) => onChange(i, { network: { [field]: e.target.value } })}
                />
              </Form.Item>
            ))}
          </>
        )}
        {extra?.(i)}
      </div>
    ),
  }));

  return (
    <Collapse
      className="board-accordion"
      activeKey={open}
      onChange={(keys) => {
        const requested = Array.isArray(keys) ? keys.map(String) : [String(keys)];
        setState({ boards, open: nextOpenPanels(open, requested) });
      }}
      items={items}
    />
  );
}
