// Hands-free mode on the burn page: follows the boards of the batch (the serial ports the
// backend reports, or the board addresses that answer an echo), counts down once every
// slot is ready, and starts the run through the page's own start path. The backend only
// reports presence; the slots' state machine (handsFree.ts) decides.

import { useCallback, useEffect, useRef, useState } from "react";
import { invoke, listen } from "../host";
import { Commands, Events } from "../host/commands";
import { RESULT_PATTERN } from "../progress/lines";
import logger from "../shell/logger";
import {
  type HandsFree,
  type SlotState,
  boardFinished,
  cancel,
  countdown,
  handsFreeSupported,
  observe,
  rekey,
  runEnded,
  runStarted,
  startHandsFree,
} from "./handsFree";
import type { BoardConfig } from "./settings";

/** How often the board addresses are asked for (the backend sends at most one echo a second each). */
export const PROBE_INTERVAL_MS = 1000;
const TICK_MS = 100;

/**
 * What each slot waits for: its serial port where the link has one (the port appears when
 * the board is plugged in), else its board address. Null when the link is not supported.
 */
export function slotKeys(linkType: string, boards: readonly BoardConfig[]): string[] | null {
  if (!handsFreeSupported(linkType)) return null;
  const serial = linkType.includes("serial");
  return boards.map((b) => (serial ? b.serial.port : b.network.net_board_ip).trim());
}

/** The result lines of a tool output event: [tool board number, success]. */
export function boardResults(text: string): [number, boolean][] {
  const found: [number, boolean][] = [];
  for (const line of text.split(/\r?\n|\r/)) {
    const m = RESULT_PATTERN.exec(line);
    if (m) found.push([parseInt(m[2], 10), m[3].toUpperCase() === "SUCCESS"]);
  }
  return found;
}

export interface HandsFreeOptions {
  enabled: boolean;
  settleMs: number;
  linkType: string;
  boards: readonly BoardConfig[];
  /** A run is starting or running from elsewhere (a retry): no start meanwhile. */
  busy: boolean;
  /** Starts the run as hands-free; settles once the tool has ended. */
  start(): Promise<void>;
}

export interface HandsFreeView {
  /** Hands-free is on and the link type supports it. */
  active: boolean;
  supported: boolean;
  /** Each slot's state, while active. */
  slots: SlotState[] | null;
  /** Milliseconds before the run starts by itself, or null when not counting down. */
  countdownMs: number | null;
  /** The operator cancelled: no count-down until a board is put in. */
  held: boolean;
  cancel(): void;
  /** An operator's start: the slots follow that run too, so its boards must be removed first. */
  follow(run: () => Promise<void>): Promise<void>;
}

export function useHandsFree(options: HandsFreeOptions): HandsFreeView {
  const { enabled, settleMs, linkType, boards, busy } = options;
  const keys = slotKeys(linkType, boards);
  const active = enabled && keys !== null;
  const keysText = active ? JSON.stringify(keys) : "";
  const serial = linkType.includes("serial");

  const [hf, setHfState] = useState<HandsFree | null>(null);
  const hfRef = useRef<HandsFree | null>(null);
  const [now, setNow] = useState(() => performance.now());
  const setHf = useCallback((next: HandsFree | null) => {
    hfRef.current = next;
    setHfState(next);
    setNow(performance.now());
  }, []);
  const present = useRef<Set<string>>(new Set());
  const running = useRef(false);
  const startRef = useRef(options.start);
  startRef.current = options.start;

  // A new set of slots whenever what they wait for changes.
  useEffect(() => {
    if (!keysText) {
      setHf(null); // turned off: turned on again, it follows the boards afresh
      return;
    }
    const keys = JSON.parse(keysText) as string[];
    const slots = hfRef.current ? rekey(hfRef.current, keys) : startHandsFree(keys);
    setHf(observe(slots, present.current, performance.now()));
  }, [keysText, setHf]);

  const seen = useCallback(
    (boardsPresent: Iterable<string>) => {
      present.current = new Set(boardsPresent);
      const current = hfRef.current;
      if (current) setHf(observe(current, present.current, performance.now()));
    },
    [setHf],
  );

  // Presence: the backend's port watch for serial links, the echo probe for Ethernet.
  useEffect(() => {
    if (!keysText) return;
    let live = true;
    if (serial) {
      let unlisten: (() => void) | null = null;
      void listen(Events.serialPorts, (ports) => {
        if (live) seen(ports);
      })
        .then((u) => {
          if (!live) return u();
          unlisten = u;
          return invoke(Commands.watchSerialPorts);
        })
        .catch((e) => logger.error("Watching the serial ports failed:", e));
      return () => {
        live = false;
        unlisten?.();
        invoke(Commands.stopWatchingSerialPorts).catch((e) =>
          logger.error("Failed to stop watching the serial ports:", e),
        );
      };
    }
    const addresses = (JSON.parse(keysText) as string[]).filter((a) => a !== "");
    let told = "";
    const probe = () =>
      invoke(Commands.probeBoardAddresses, { addresses })
        .then((answer) => {
          if (!live) return;
          const refused = JSON.stringify(answer.refused);
          if (refused !== "{}" && refused !== told) logger.warning("Board addresses cannot be probed:", answer.refused);
          told = refused;
          seen(answer.answering);
        })
        .catch((e) => logger.error("Probing the board addresses failed:", e));
    void probe();
    const timer = setInterval(() => void probe(), PROBE_INTERVAL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, [keysText, serial, seen]);

  const follow = useCallback(
    async (run: () => Promise<void>) => {
      running.current = true;
      if (hfRef.current) setHf(runStarted(hfRef.current));
      let unlisten: (() => void) | null = null;
      if (hfRef.current) {
        unlisten = await listen(Events.burnLogs, (text) => {
          let next = hfRef.current;
          if (!next) return;
          for (const [board, success] of boardResults(String(text))) next = boardFinished(next, board - 1, success);
          if (next !== hfRef.current) setHf(next);
        }).catch(() => null);
      }
      try {
        await run();
      } finally {
        unlisten?.();
        running.current = false;
        if (hfRef.current) setHf(observe(runEnded(hfRef.current), present.current, performance.now()));
      }
    },
    [setHf],
  );

  const left = hf ? countdown(hf, now, settleMs) : null;
  const counting = left !== null && !busy && !running.current;

  // The count-down's clock, and the start once it reaches zero.
  useEffect(() => {
    if (!counting) return;
    const timer = setInterval(() => setNow(performance.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [counting]);
  useEffect(() => {
    if (!counting || left !== 0) return;
    logger.info(`Hands-free start: every slot ready for ${settleMs} ms`, hfRef.current?.slots.map((s) => s.key));
    void follow(() => startRef.current());
  }, [counting, left, settleMs, follow]);

  const cancelCountdown = useCallback(() => {
    const current = hfRef.current;
    if (!current || current.held) return;
    logger.info("Hands-free count-down cancelled");
    setHf(cancel(current));
  }, [setHf]);

  // Any click while counting down cancels it.
  useEffect(() => {
    if (!counting) return;
    const onClick = () => cancelCountdown();
    document.addEventListener("pointerdown", onClick, true);
    return () => document.removeEventListener("pointerdown", onClick, true);
  }, [counting, cancelCountdown]);

  return {
    active,
    supported: keys !== null,
    slots: active && hf ? hf.slots.map((s) => s.state) : null,
    countdownMs: counting ? left : null,
    held: hf?.held ?? false,
    cancel: cancelCountdown,
    follow,
  };
}
