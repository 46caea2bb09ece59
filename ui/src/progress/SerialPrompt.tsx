import { Alert, Button, Checkbox, Input, type InputRef } from "antd";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import {
  checkBoardSerials,
  MAX_SERIAL_CHARACTERS,
  type SerialEntry,
  type SerialProblem,
  type SerialVerdict,
} from "../records/yield";
import logger from "../shell/logger";
import {
  allScanned,
  askAgain,
  enter,
  entries,
  type PromptSlot,
  type PromptState,
  setRework,
  startPrompt,
  withVerdicts,
} from "./serialPrompt";
import "./SerialPrompt.css";

export interface SerialPromptProps {
  slots: PromptSlot[];
  workOrder: string;
  /** The serials to start with, or null: cancelled, the tool is not started. */
  onDone(boards: SerialEntry[] | null): void;
}

/** What is wrong with a slot's serial, in words (the earlier success named when there is one). */
export function problemText(t: TFunction, problem: SerialProblem, verdict?: Pick<SerialVerdict, "before">) {
  return t(`line.serials.problem.${problem}`, {
    max: MAX_SERIAL_CHARACTERS,
    station: verdict?.before?.station ?? "",
    at: verdict?.before?.finished_at ?? "",
  });
}

/**
 * Asks each slot's serial in turn before the tool starts: the slot being asked is
 * highlighted, a scanner's Enter moves on, Esc cancels the run. Once every slot has one,
 * the backend checks them (no serial twice, none that already passed unless its rework is
 * confirmed); only then does the run start.
 */
export default function SerialPrompt({ slots, workOrder, onDone }: SerialPromptProps) {
  const { t } = useTranslation();
  const [state, setState] = useState<PromptState>(() => startPrompt(slots));
  const [typed, setTyped] = useState("");
  const [checking, setChecking] = useState(false);
  const [checkError, setCheckError] = useState<string | null>(null);
  const input = useRef<InputRef>(null);

  useEffect(() => {
    input.current?.focus();
  }, [state.index]);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onDone(null);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onDone]);

  const check = async (next: PromptState) => {
    setChecking(true);
    setCheckError(null);
    try {
      const answer = await checkBoardSerials(entries(next));
      if (answer.ok) {
        onDone(entries(next));
        return;
      }
      setState(withVerdicts(next, answer.boards));
    } catch (e) {
      logger.error("Serial check failed:", e);
      setCheckError(String(e));
    } finally {
      setChecking(false);
    }
  };

  const onEnter = () => {
    const next = enter(state, typed);
    setState(next);
    if (next.problem) return;
    setTyped(next.values[next.index] ?? "");
    if (allScanned(next)) void check(next);
  };

  const verdictOf = (board: number) => state.verdicts?.find((v) => v.board === board);
  const refused = state.verdicts?.some((v) => v.problem !== null) ?? false;

  return (
    <div className="serial-prompt" data-testid="serial-prompt" role="dialog" aria-label={t("line.serials.title")}>
      <div className="serial-prompt-head">
        <strong>{t("line.serials.title")}</strong>
        {workOrder && (
          <span className="serial-prompt-order" data-testid="serial-prompt-work-order">
            {t("line.workOrder")}: {workOrder}
          </span>
        )}
      </div>
      <div className="serial-prompt-hint">{t("line.serials.hint")}</div>
      <ol className="serial-prompt-slots">
        {state.slots.map((slot, i) => {
          const verdict = verdictOf(slot.board);
          const asked = i === state.index;
          const problem = asked ? state.problem : (verdict?.problem ?? null);
          return (
            <li
              key={slot.board}
              className={`serial-prompt-slot${asked ? " serial-prompt-slot-asked" : ""}${problem ? " serial-prompt-slot-refused" : ""}`}
              data-testid={`serial-slot-${slot.board}`}
              data-asked={asked ? "true" : undefined}
            >
              <span className="serial-prompt-slot-name">
                {t("burn.board")} {slot.board}
                {slot.label && <span className="serial-prompt-slot-label"> · {slot.label}</span>}
              </span>
              {asked ? (
                <Input
                  ref={input}
                  data-testid="serial-input"
                  value={typed}
                  disabled={checking}
                  placeholder={t("line.serials.scan")}
                  onChange={(e) => setTyped(e.target.value)}
                  onPressEnter={onEnter}
                />
              ) : (
                <button
                  type="button"
                  className="serial-prompt-value"
                  onClick={() => {
                    setTyped(state.values[i]);
                    setState(askAgain(state, i));
                  }}
                  disabled={checking || i > state.index}
                >
                  {state.values[i] || "—"}
                </button>
              )}
              {problem && (
                <span className="serial-prompt-problem" data-testid={`serial-problem-${slot.board}`} data-problem={problem}>
                  {problemText(t, problem, verdict)}
                </span>
              )}
              {verdict?.before && (
                <Checkbox
                  data-testid={`serial-rework-${slot.board}`}
                  checked={state.rework[i]}
                  onChange={(e) => setState(setRework(state, i, e.target.checked))}
                >
                  {t("line.serials.rework")}
                </Checkbox>
              )}
            </li>
          );
        })}
      </ol>
      {checkError && <Alert type="error" showIcon message={t("line.serials.checkFailed", { error: checkError })} />}
      <div className="serial-prompt-buttons">
        {allScanned(state) && refused && (
          <Button type="primary" loading={checking} onClick={() => void check(state)} data-testid="serial-check-again">
            {t("line.serials.checkAgain")}
          </Button>
        )}
        <Button onClick={() => onDone(null)} data-testid="serial-cancel">
          {t("line.serials.cancel")}
        </Button>
      </div>
    </div>
  );
}
