import { theme } from "antd";
import { useCallback, useLayoutEffect, useReducer, useRef, useState } from "react";
import type { EntryType } from "./lines";
import type { LogRecord } from "./feed";
import { HeightIndex } from "./heightIndex";
import { drawnText } from "./drawnText";

/** Auto-scroll follows while the bottom is at most this far away. */
export const STICK_DISTANCE = 50;
/** One line of 14 px text at line height 1.5. */
const ROW_ESTIMATE = 21;
/** Rows drawn beyond each edge of the visible part. */
const OVERSCAN = 10;

export function isNearBottom(el: {
  scrollHeight: number;
  scrollTop: number;
  clientHeight: number;
}): boolean {
  return el.scrollHeight - el.scrollTop - el.clientHeight <= STICK_DISTANCE;
}

interface LogViewProps {
  /** Shown entries; the same array may come back with more items. */
  items: LogRecord[];
  count: number;
  /** Entries kept, shown or not. */
  total: number;
  /** Changes whenever the shown list was replaced rather than extended. */
  listId: string;
}

/**
 * The log area. Only the rows in view are in the document; the heights of the
 * others are estimated until they have been drawn once (long lines wrap).
 */
export default function LogView({ items, count, total: kept, listId }: LogViewProps) {
  const { token } = theme.useToken();
  const colours: Record<EntryType, string> = {
    error: token.colorError,
    warning: token.colorWarning,
    progress: token.colorSuccess,
    status: token.colorSuccess,
    info: token.colorText,
  };
  const scrollRef = useRef<HTMLDivElement>(null);
  const blockRef = useRef<HTMLDivElement>(null);
  const stick = useRef(true);
  const [view, setView] = useState({ top: 0, height: 600 });
  const [, remeasured] = useReducer((x: number) => x + 1, 0);

  const index = useRef<{ id: string; heights: HeightIndex } | null>(null);
  if (index.current === null || index.current.id !== listId || index.current.heights.length > count) {
    const heights = new HeightIndex(ROW_ESTIMATE);
    heights.reset(count);
    index.current = { id: listId, heights };
  } else {
    index.current.heights.grow(count);
  }
  const heights = index.current.heights;

  const first = count === 0 ? 0 : Math.max(0, heights.indexAt(view.top) - OVERSCAN);
  const last = count === 0 ? -1 : Math.min(count - 1, heights.indexAt(view.top + view.height) + OVERSCAN);
  const total = heights.total();

  const onScroll = useCallback(() => {
    const el = scrollRef.current;
    if (!el) return;
    stick.current = isNearBottom(el);
    setView((v) =>
      v.top === el.scrollTop && v.height === el.clientHeight ? v : { top: el.scrollTop, height: el.clientHeight },
    );
  }, []);

  // Follow the size of the area itself.
  useLayoutEffect(() => {
    const el = scrollRef.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => onScroll());
    observer.observe(el);
    return () => observer.disconnect();
  }, [onScroll]);

  // After each draw: record the real heights of the drawn rows; keep the rows in
  // view where they were (or keep following the bottom); then follow new lines.
  // Every draw on purpose, so no dependency list: it sets the view only when a drawn
  // row's height or the scroll position changed, so the draws it causes come to rest.
  // eslint-disable-next-line react-hooks/exhaustive-deps
  useLayoutEffect(() => {
    const el = scrollRef.current;
    const block = blockRef.current;
    if (!el || !block) return;
    let changed = false;
    let above = 0;
    const anchor = heights.indexAt(el.scrollTop);
    for (const child of block.children) {
      const i = Number((child as HTMLElement).dataset.index);
      if (!(i < heights.length)) continue;
      const delta = heights.set(i, (child as HTMLElement).offsetHeight);
      if (delta !== 0) {
        changed = true;
        if (i < anchor) above += delta;
      }
    }
    const before = el.scrollTop;
    if (stick.current) {
      if (el.scrollHeight - el.scrollTop - el.clientHeight > 0 || changed) {
        el.scrollTop = el.scrollHeight;
      }
    } else if (above !== 0) {
      el.scrollTop += above;
    }
    if (el.scrollTop !== before) {
      // Draw the rows of the new position now, not after the scroll event.
      setView({ top: el.scrollTop, height: el.clientHeight });
    } else if (changed) {
      remeasured();
    }
  });

  const rows: JSX.Element[] = [];
  for (let i = first; i <= last; i++) {
    const entry = items[i];
    if (!entry) continue;
    rows.push(
      <div
        key={entry.key}
        data-index={i}
        className="logs-entry"
        data-type={entry.type}
        style={{ color: colours[entry.type] }}
      >
        {drawnText(entry.message)}
      </div>,
    );
  }

  // The frame draws the rounded border; the scrolling area inside it is not
  // clipped to rounded corners, which would make every frame cost far more.
  return (
    <div className="logs-frame">
      <div
        ref={scrollRef}
        className="logs-area"
        data-testid="log-area"
        data-shown={count}
        data-total={kept}
        onScroll={onScroll}
      >
        <div style={{ height: total, position: "relative", width: "100%" }}>
          <div
            ref={blockRef}
            style={{
              position: "absolute",
              top: heights.offset(first),
              left: 0,
              width: "100%",
            }}
          >
            {rows}
          </div>
        </div>
      </div>
    </div>
  );
}
