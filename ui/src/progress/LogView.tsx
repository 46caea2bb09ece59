import { useVirtualizer } from "@tanstack/react-virtual";
import { theme } from "antd";
import { useCallback, useLayoutEffect, useRef } from "react";
import type { EntryType } from "./lines";
import type { LogRecord } from "./feed";

/** Auto-scroll follows while the bottom is at most this far away. */
export const STICK_DISTANCE = 50;
const ROW_ESTIMATE = 21;

export function isNearBottom(el: {
  scrollHeight: number;
  scrollTop: number;
  clientHeight: number;
}): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_DISTANCE;
}

interface LogViewProps {
  /** Shown entries; may be the same array with more items than before. */
  items: LogRecord[];
  count: number;
  /** Changes whenever the content may have changed. */
  revision: number;
}

export default function LogView({ items, count, revision }: LogViewProps) {
  const { token } = theme.useToken();
  const colours: Record<EntryType, string> = {
    error: token.colorError,
    warning: token.colorWarning,
    progress: token.colorSuccess,
    status: token.colorSuccess,
    info: token.colorText,
  };
  const scrollRef = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  const virtualizer = useVirtualizer({
    count,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => ROW_ESTIMATE,
    getItemKey: (i) => items[i]?.key ?? i,
    overscan: 12,
  });

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (el) stick.current = isNearBottom(el);
  }, []);

  const total = virtualizer.getTotalSize();
  // Follow the bottom after new rows, and again when measuring them made the
  // content taller.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (el && stick.current && el.scrollHeight - el.scrollTop - el.clientHeight > 0) {
      el.scrollTop = el.scrollHeight;
    }
  }, [revision, count, total]);

  const rows = virtualizer.getVirtualItems();
  return (
    <div
      ref={scrollRef}
      className="logs-area"
      data-testid="log-area"
      data-shown={count}
      onScroll={onScroll}
    >
      <div style={{ height: total, position: "relative", width: "100%" }}>
        <div
          style={{
            position: "absolute",
            top: 0,
            left: 0,
            width: "100%",
            transform: `translateY(${rows[0]?.start ?? 0}px)`,
          }}
        >
          {rows.map((row) => {
            const entry = items[row.index];
            if (!entry) return null;
            return (
              <div
                key={row.key}
                data-index={row.index}
                ref={virtualizer.measureElement}
                className="logs-entry"
                data-type={entry.type}
                style={{ color: colours[entry.type] }}
              >
                {entry.message}
              </div>
            );
          })}
        </div>
      </div>
    </div>
  );
}
